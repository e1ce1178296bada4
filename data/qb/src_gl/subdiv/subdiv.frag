// Normal-mapped diffuse and specular light with a shadow, an environment reflection and an
// iridescent tint looked up by the viewing angle.
in vec3 v_World;
in vec3 v_Normal;
in vec3 v_Tangent;
in vec2 v_TexCoord;
in vec4 v_Shadow;

uniform vec4 cameraPos;
uniform vec4 light_dir;
uniform sampler2D colorTexture;
uniform sampler2D normalTexture;
uniform sampler2D specularTexture;
uniform sampler2D AOTexture;
uniform sampler2D envmapTexture;
uniform sampler2D lookupTexture;
uniform sampler2DShadow shadowMap;
uniform sampler2D glossTexture;

out vec4 fragColor;

vec3 safeNormalize(vec3 v, vec3 fallback)
{
    float l = length(v);
    return l > 1e-6 ? v / l : fallback;
}

void main()
{
    vec3 n = safeNormalize(v_Normal, vec3(0.0, 1.0, 0.0));
    vec3 t = safeNormalize(v_Tangent - n * dot(n, v_Tangent), vec3(1.0, 0.0, 0.0));
    vec3 b = cross(n, t);
    vec3 bump = texture(normalTexture, v_TexCoord).xyz * 2.0 - 1.0;
    n = safeNormalize(t * bump.x + b * bump.y + n * bump.z, n);
    vec3 l = safeNormalize(light_dir.xyz, vec3(0.0, 1.0, 0.0));
    vec3 v = safeNormalize(cameraPos.xyz - v_World, vec3(0.0, 0.0, 1.0));
    vec3 h = safeNormalize(l + v, n);

    float lit = v_Shadow.w > 0.0 ? textureProj(shadowMap, v_Shadow) : 1.0;
    float diffuse = max(dot(n, l), 0.0) * mix(0.4, 1.0, lit);
    float gloss = texture(glossTexture, v_TexCoord).r;
    float specular = texture(specularTexture, v_TexCoord).r * pow(max(dot(n, h), 0.0), 8.0 + 56.0 * gloss) * lit;
    float ao = texture(AOTexture, v_TexCoord).r;
    vec3 r = reflect(-v, n);
    vec2 envUv = vec2(atan(r.z, r.x) / 6.2831853 + 0.5, acos(clamp(r.y, -1.0, 1.0)) / 3.1415927);
    vec3 env = texture(envmapTexture, envUv).rgb;
    vec3 tint = texture(lookupTexture, vec2(max(dot(n, v), 0.0), 0.5)).rgb;
    vec3 albedo = texture(colorTexture, v_TexCoord).rgb;
    vec3 color = albedo * (0.25 * ao + diffuse) + specular * tint + 0.15 * env * tint;
    fragColor = vec4(color, 1.0);
}
