// Matcap shading of the surface in the base colour, with a frosty detail texture laid on
// the surface from the two axes its normal faces least.
uniform sampler2D textureMap;
uniform sampler2D normalMap;
uniform vec4 color;

in vec3 g_Normal;
in vec3 g_Position;

out vec4 fragColor;

void main()
{
    vec3 n = normalize(g_Normal);
    vec3 matcap = texture(textureMap, n.xy * 0.5 + 0.5).rgb;
    vec3 w = abs(n) / (abs(n.x) + abs(n.y) + abs(n.z));
    vec3 detail = w.x * texture(normalMap, g_Position.yz * 4.0).rgb + w.y * texture(normalMap, g_Position.zx * 4.0).rgb +
                  w.z * texture(normalMap, g_Position.xy * 4.0).rgb;
    vec3 shade = color.rgb * (0.35 + 1.1 * matcap) * mix(vec3(1.0), detail, 0.35);
    fragColor = vec4(min(shade, vec3(1.0)), color.a);
}
