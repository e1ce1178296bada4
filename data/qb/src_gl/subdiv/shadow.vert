// Depth of the subdivided surface seen from the light.
in vec4 a_Position;

uniform mat4 projMat;
uniform mat4 viewMat;

void main()
{
    gl_Position = projMat * viewMat * vec4(a_Position.xyz, 1.0);
}
