// Water: the screen-aligned grid cast from the eye onto the plane y = 0 (u_MMatrix puts the
// vertex on the near plane, u_PtPMatrix meets the plane), then displaced by the simulated
// field, which repeats every 2000 units.
in vec4 a_Position;

uniform mat4 u_MMatrix;
uniform mat4 u_PtPMatrix;
uniform mat4 u_VPMatrix;
uniform mat4 u_MVPMatrix;
uniform sampler2D texDisp;

out vec3 v_World;
out vec2 v_TexCoord;
out float v_Distance;

const float kPatchLength = 2000.0;

void main()
{
    vec4 onPlane = u_PtPMatrix * (u_MMatrix * a_Position);
    vec3 world = onPlane.xyz / onPlane.w;
    v_TexCoord = world.xz / kPatchLength;
    vec3 displacement = textureLod(texDisp, v_TexCoord, 0.0).xyz;
    world += displacement;
    v_World = world;
    v_Distance = length(world.xz);
    gl_Position = u_VPMatrix * vec4(world, 1.0);
}
