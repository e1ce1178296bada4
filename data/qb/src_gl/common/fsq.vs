// Full-screen quad: positions are already in clip space.
in vec3 in_Position;
in vec2 in_TexCoord;
out vec2 texCoord;

void main()
{
    texCoord = in_TexCoord;
    gl_Position = vec4(in_Position, 1.0);
}
