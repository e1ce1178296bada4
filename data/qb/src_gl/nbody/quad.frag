// Composites the two targets, bending the picture around the black hole when it lies in
// front of the camera.
in vec2 quadCoord;

uniform sampler2D colorTexture0;
uniform sampler2D colorTexture1;
uniform vec2 blackHolePos;
uniform vec2 texelSize;
uniform float ratioX;
uniform float distFromCam;
uniform int doDeform;

out vec4 fragColor;

void main()
{
    vec2 uv = quadCoord;
    float shadow = 1.0;
    if (doDeform == 1) {
        vec2 d = uv - blackHolePos;
        d.x *= ratioX;
        float r = max(length(d), texelSize.y);
        float strength = 0.6 / max(distFromCam, 1.0);
        float bend = strength * strength / r;
        uv -= normalize(d) / vec2(ratioX, 1.0) * min(bend, r);
        shadow = smoothstep(0.25 * strength, 0.5 * strength, r);
    }
    vec3 core = texture(colorTexture0, uv).rgb;
    vec3 glow = vec3(0.0);
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) glow += texture(colorTexture1, uv + vec2(i, j) * texelSize * 2.0).rgb;
    }
    vec3 c = (core + glow / 25.0) * shadow;
    fragColor = vec4(c / (1.0 + c), 1.0);
}
