// Subdivided surface: world position, shading frame and shadow-map coordinates.
in vec4 a_Position;
in vec4 a_Normal;
in vec4 a_Tangent;
in vec2 a_TexCoord;

uniform mat4 projMat;
uniform mat4 viewMat;
uniform mat4 depthBiasMVP;

out vec3 v_World;
out vec3 v_Normal;
out vec3 v_Tangent;
out vec2 v_TexCoord;
out vec4 v_Shadow;

void main()
{
    vec4 world = vec4(a_Position.xyz, 1.0);
    v_World = world.xyz;
    v_Normal = a_Normal.xyz;
    v_Tangent = a_Tangent.xyz;
    v_TexCoord = a_TexCoord;
    v_Shadow = depthBiasMVP * world;
    gl_Position = projMat * viewMat * world;
}
