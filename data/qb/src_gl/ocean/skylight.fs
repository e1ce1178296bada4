// Sky: a gradient from a pale horizon to a deeper zenith, with a low sun.
in vec3 v_Ray;

out vec4 fragColor;

const vec3 kSunDirection = vec3(0.0, 0.25, -0.97);

void main()
{
    vec3 ray = normalize(v_Ray);
    float up = clamp(ray.y, 0.0, 1.0);
    vec3 horizon = vec3(0.78, 0.84, 0.90);
    vec3 zenith = vec3(0.18, 0.36, 0.68);
    vec3 sky = mix(horizon, zenith, pow(up, 0.45));
    float sun = max(dot(ray, normalize(kSunDirection)), 0.0);
    sky += vec3(1.0, 0.9, 0.7) * (pow(sun, 400.0) * 4.0 + pow(sun, 12.0) * 0.25);
    // below the horizon (hidden by the water where the grid lies)
    sky = mix(sky, vec3(0.10, 0.22, 0.32), clamp(-ray.y * 8.0, 0.0, 1.0));
    fragColor = vec4(sky, 1.0);
}
