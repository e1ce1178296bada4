// Water: Fresnel blend of the deep colour and the sky's reflection, a sun highlight, foam
// where the surface folds (normal map w = Jacobian below 1), fading to haze far away.
in vec3 v_World;
in vec2 v_TexCoord;
in float v_Distance;

uniform vec4 eyeW;
uniform sampler2D texNorm;

out vec4 fragColor;

const vec3 kSunDirection = vec3(0.0, 0.25, -0.97);

vec3 skyColour(vec3 ray)
{
    float up = clamp(ray.y, 0.0, 1.0);
    return mix(vec3(0.78, 0.84, 0.90), vec3(0.18, 0.36, 0.68), pow(up, 0.45));
}

void main()
{
    vec4 normalSample = texture(texNorm, v_TexCoord);
    vec3 n = normalize(normalSample.xyz + vec3(0.0, 1e-4, 0.0));
    vec3 view = normalize(eyeW.xyz - v_World);
    float cosine = clamp(dot(n, view), 0.0, 1.0);
    float fresnel = 0.02 + 0.98 * pow(1.0 - cosine, 5.0);

    vec3 deep = vec3(0.02, 0.11, 0.17);
    vec3 reflected = skyColour(reflect(-view, n));
    vec3 colour = mix(deep, reflected, fresnel);

    vec3 halfway = normalize(normalize(kSunDirection) + view);
    colour += vec3(1.0, 0.9, 0.7) * pow(max(dot(n, halfway), 0.0), 300.0) * 2.0;

    float foam = clamp((0.9 - normalSample.w) * 2.0, 0.0, 1.0);
    colour = mix(colour, vec3(0.9, 0.93, 0.95), foam * 0.6);

    float haze = clamp(v_Distance / 60000.0, 0.0, 1.0);
    colour = mix(colour, vec3(0.78, 0.84, 0.90), haze * haze);
    fragColor = vec4(colour, 1.0);
}
