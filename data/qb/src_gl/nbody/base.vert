// Bodies: one point per body, carried to eye space; the geometry stage makes the sprite.
in vec4 bodyPosition;
in vec4 bodyVelocity;

uniform mat4 mv;

out BodyData {
    vec4 color;
} body;

void main()
{
    float speed = length(bodyVelocity.xyz);
    // slow outer bodies red, fast inner ones blue-white
    vec3 slow = vec3(1.0, 0.45, 0.2);
    vec3 fast = vec3(0.55, 0.7, 1.0);
    float t = clamp(speed * 2.0, 0.0, 1.0);
    body.color = vec4(mix(slow, fast, t), 1.0);
    gl_Position = mv * vec4(bodyPosition.xyz, 1.0);
}
