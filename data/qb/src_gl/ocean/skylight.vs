// Sky: the full-screen quad; each corner's view ray from the inverse view-projection.
in vec4 a_Position0;

uniform mat4 VPMatrixInv;
uniform vec4 eyePosW;

out vec3 v_Ray;

void main()
{
    vec4 far = VPMatrixInv * vec4(a_Position0.xy, 1.0, 1.0);
    v_Ray = far.xyz / far.w - eyePosW.xyz;
    gl_Position = vec4(a_Position0.xy, 1.0, 1.0);
}
