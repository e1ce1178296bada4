// Sky dome around the scene.
in vec4 a_Position;
in vec2 a_TexCoord;

uniform mat4 projMat;
uniform mat4 viewMat;

out vec2 v_TexCoord;

void main()
{
    v_TexCoord = a_TexCoord;
    gl_Position = projMat * viewMat * vec4(a_Position.xyz, 1.0);
}
