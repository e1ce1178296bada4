// The sky cube around the camera, as far away as the depth range allows.
in vec3 inPosition;
in vec2 inTexCoord;

uniform mat4 viewMat;
uniform mat4 projMat;
uniform vec4 camPos;

out vec2 skyCoord;

void main()
{
    skyCoord = inTexCoord;
    gl_Position = projMat * viewMat * vec4(camPos.xyz + inPosition * 4000.0, 1.0);
}
