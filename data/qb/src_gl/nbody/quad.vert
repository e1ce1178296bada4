// The full-window composite quad.
in vec4 inPosition;
in vec2 inTexCoord;

out vec2 quadCoord;

void main()
{
    quadCoord = inTexCoord;
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
}
