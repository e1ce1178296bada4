/* The path tracer's per-pixel kernels (after the kernel dialect, rt_types.cl and
 * vcm_common.h). One path per pixel and pass; work item (x, y) of a W x H range serves
 * index y * W + x. Light paths start at the point lights; their diffuse hits are joined to
 * the camera and kept as light vertices, which the hash-grid kernels bin every iteration.
 * Camera paths take the sky picture on a miss and, at every diffuse hit, a point light or a
 * sky direction (drawn by the picture's distribution) through a shadow ray, a connection to
 * a light vertex and the light vertices merged within the radius; paths scatter through
 * diffuse, mirror, metal and glass surfaces. The techniques are weighted by the power
 * heuristic from the ratios each path carries (dVCM, dVC, dVM). Light paths start at the
 * point lights only, so the sky's light comes from two techniques alone: a sky direction
 * drawn at a camera hit and a camera path scattered into the sky, weighted against each
 * other; a camera path keeps the sky's pick probability of its last hit in spare[1]. */


#define VCM_INDEX() (GLOBAL_ID(1) * GLOBAL_SIZE(0) + GLOBAL_ID(0))

DEVICE_FN void vcmSetRay(GLOBAL RtRay* rays, GLOBAL int* rayInfo, int i, V3 o, V3 d, float tmax, int value)
{
    rays[i].ox = o.x;
    rays[i].oy = o.y;
    rays[i].oz = o.z;
    rays[i].tmin = VCM_EPS;
    rays[i].dx = d.x;
    rays[i].dy = d.y;
    rays[i].dz = d.z;
    rays[i].tmax = tmax;
    rayInfo[i] = value;
}

DEVICE_FN int vcmPointLights(GLOBAL const VcmLight* lights, int count)
{
    int n = 0;
    for (int k = 0; k < count; ++k) n += lights[k].type == VCM_POINT ? 1 : 0;
    return n;
}

/* the k-th point light */
DEVICE_FN int vcmPointLight(GLOBAL const VcmLight* lights, int count, int k)
{
    for (int l = 0; l < count; ++l)
        if (lights[l].type == VCM_POINT && k-- == 0) return l;
    return -1;
}

/* the environment light that gives light (the last of its type, as the host picks it), or -1 */
DEVICE_FN int vcmSkyLight(GLOBAL const VcmLight* lights, int count)
{
    int sky = -1;
    for (int l = 0; l < count; ++l)
        if (lights[l].type == VCM_ENVIRONMENT) sky = l;
    if (sky < 0) return -1;
    const V3 c = v3loadg(lights[sky].colour);
    return c.x + c.y + c.z > 0.0f ? sky : -1;
}

/* The sky picture: float4 texels, row-major, its width and height as raw integers in the w of
   texels 0 and 1. A direction turned into the light's frame (d times its rotation) has its
   polar angle from +y along the rows and its azimuth from +x towards +z along the columns. */
DEVICE_FN int vcmSkyWidth(GLOBAL const float* texels) { return VCM_AS_INT(texels[3]); }
DEVICE_FN int vcmSkyHeight(GLOBAL const float* texels) { return VCM_AS_INT(texels[7]); }

/* the picture's texel a world direction falls in, as row * width + column */
DEVICE_FN int vcmSkyTexel(GLOBAL const VcmLight* light, GLOBAL const float* texels, V3 d, float* sinTheta)
{
    GLOBAL const float* r = light->rotation;
    const V3 l = v3normalize(v3(d.x * r[0] + d.y * r[4] + d.z * r[8], d.x * r[1] + d.y * r[5] + d.z * r[9],
                                d.x * r[2] + d.y * r[6] + d.z * r[10]));
    const int w = vcmSkyWidth(texels), h = vcmSkyHeight(texels);
    const float theta = acos(CLAMPF(l.y, -1.0f, 1.0f));
    float phi = atan2(l.z, l.x);
    if (phi < 0.0f) phi += 2.0f * VCM_PI;
    const int row = min((int)(theta / VCM_PI * (float)h), h - 1);
    const int column = min((int)(phi / (2.0f * VCM_PI) * (float)w), w - 1);
    *sinTheta = sin(theta);
    return row * w + column;
}

/* the sky's radiance in a texel: the light's colour times the picture's */
DEVICE_FN V3 vcmSkyRadiance(GLOBAL const VcmLight* light, GLOBAL const float* texels, int texel)
{
    return v3mul(v3loadg(light->colour), v3loadg(texels + 4 * texel));
}

/* The 2-D distribution: width, height, the rows' record, then one record per row; a record of
   n holds n, the n normalised values and the n + 1 cumulative ones. */
DEVICE_FN GLOBAL const float* vcmSkyRow(GLOBAL const float* distribution, int row)
{
    const int w = VCM_AS_INT(distribution[0]), h = VCM_AS_INT(distribution[1]);
    return distribution + 2 + (2 * h + 2) + row * (2 * w + 2);
}

/* the density over solid angle of sampling the texel's directions at the given polar sine */
DEVICE_FN float vcmSkyPdf(GLOBAL const float* distribution, int texel, float sinTheta)
{
    const int w = VCM_AS_INT(distribution[0]);
    const int row = texel / w, column = texel - row * w;
    const float pdf = distribution[3 + row] * vcmSkyRow(distribution, row)[1 + column];
    return sinTheta > 0.0f ? pdf / (2.0f * VCM_PI * VCM_PI * sinTheta) : 0.0f;
}

/* one coordinate in [0, 1) from a record by its cumulative values */
DEVICE_FN float vcmSample1D(GLOBAL const float* record, float u)
{
    const int n = VCM_AS_INT(record[0]);
    GLOBAL const float* cdf = record + n + 1;
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (cdf[mid] <= u) lo = mid;
        else hi = mid - 1;
    }
    const float span = cdf[lo + 1] - cdf[lo];
    const float du = span > 0.0f ? (u - cdf[lo]) / span : 0.5f;
    return ((float)lo + CLAMPF(du, 0.0f, 0.999f)) / (float)n;
}

/* a world direction drawn from the sky by its distribution */
DEVICE_FN V3 vcmSampleSky(GLOBAL const VcmLight* light, GLOBAL const float* distribution, float u1, float u2)
{
    const int h = VCM_AS_INT(distribution[1]);
    const float v = vcmSample1D(distribution + 2, u1);
    const int row = min((int)(v * (float)h), h - 1);
    const float u = vcmSample1D(vcmSkyRow(distribution, row), u2);
    const float theta = v * VCM_PI, phi = u * 2.0f * VCM_PI;
    const V3 l = v3(sin(theta) * cos(phi), cos(theta), sin(theta) * sin(phi));
    GLOBAL const float* r = light->rotation; /* back by the transpose */
    return v3(l.x * r[0] + l.y * r[1] + l.z * r[2], l.x * r[4] + l.y * r[5] + l.z * r[6],
              l.x * r[8] + l.y * r[9] + l.z * r[10]);
}

/* the lights sampled at camera hits: the point lights and an emitting sky, each alike */
DEVICE_FN int vcmSampledLights(GLOBAL const VcmLight* lights, int count)
{
    return vcmPointLights(lights, count) + (vcmSkyLight(lights, count) >= 0 ? 1 : 0);
}

KERNEL void resetImage(GLOBAL float* filteredImage, IMAGE2D_OUT output, GLOBAL float* accumImage)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1);
    const int i = VCM_INDEX();
    for (int c = 0; c < 4; ++c) {
        filteredImage[4 * i + c] = 0.0f;
        accumImage[4 * i + c] = 0.0f;
    }
    WRITE_IMAGE2D_F(output, x, y, MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 1.0f));
}

KERNEL void generateLightSamplesVCM(GLOBAL const unsigned int* seeds, GLOBAL const VcmLight* lights,
                                    GLOBAL const float* lightDistribution, GLOBAL const float* envTexels,
                                    GLOBAL const float* envDistribution, GLOBAL const float* triangles,
                                    GLOBAL const float* positions, GLOBAL RtRay* rays, GLOBAL int* rayInfo,
                                    GLOBAL VcmPath* paths, GLOBAL const VcmCamera* camera, float lightCount,
                                    float connectionFactor, float iteration, GLOBAL float* accumImage)
{
    const int i = VCM_INDEX();
    VcmPath p;
    vcmSeed(seeds, i, iteration, 0x1234u, &p.rngA, &p.rngB);
    const int count = (int)lightCount;
    const int points = vcmPointLights(lights, count);
    const int sampled = vcmSampledLights(lights, count);
    p.pixel = i;
    p.alive = points > 0 ? 1 : 0;
    V3 origin = v3(0.0f, 0.0f, 0.0f), power = v3(0.0f, 0.0f, 0.0f);
    if (points > 0) {
        const int k = min((int)(vcmRandom(&p.rngA, &p.rngB) * (float)points), points - 1);
        const int l = vcmPointLight(lights, count, k);
        origin = v3loadg(lights[l].position);
        /* intensity over the direction's density 1 / 4 pi and the light's 1 / points */
        power = v3scale(v3loadg(lights[l].colour), 4.0f * VCM_PI * (float)points);
    }
    const float u1 = vcmRandom(&p.rngA, &p.rngB), u2 = vcmRandom(&p.rngA, &p.rngB);
    const V3 d = vcmSphereDirection(u1, u2);
    v3store(p.throughput, power);
    p.throughput[3] = 0.0f;
    v3store(p.position, origin);
    p.position[3] = 0.0f;
    v3store(p.direction, d);
    p.direction[3] = 0.0f;
    for (int c = 0; c < 4; ++c) p.normal[c] = p.albedo[c] = p.spare[c] = 0.0f;
    /* a point light: picked at camera hits with 1 / sampled and sampled towards a surface with
       density 1, emitted with 1 / points and 1 / 4 pi; its position cannot be hit, so dVC and
       dVM start at zero */
    VCM_DVCM(p) = points > 0 ? vcmMis(4.0f * VCM_PI * (float)points / (float)sampled) : 0.0f;
    paths[i] = p;
    vcmSetRay(rays, rayInfo, i, origin, d, RT_NO_HIT_T, p.alive ? i : -1);
    (void)lightDistribution;
    (void)envTexels;
    (void)envDistribution;
    (void)triangles;
    (void)positions;
    (void)camera;
    (void)connectionFactor;
    (void)accumImage;
}

/* The sky a camera path's ray met: after a diffuse bounce weighted against drawing the same
   direction at that hit (dVCM holds 1 / the bounce's density squared, spare[1] the sky's pick). */
DEVICE_FN V3 vcmSkyHit(VcmPath p, int sky, GLOBAL const VcmLight* lights, GLOBAL const float* texels,
                       GLOBAL const float* distribution)
{
    if (sky < 0) return v3(0.0f, 0.0f, 0.0f);
    float sinTheta = 0.0f;
    const int texel = vcmSkyTexel(lights + sky, texels, v3load(p.direction), &sinTheta);
    const V3 radiance = vcmSkyRadiance(lights + sky, texels, texel);
    if (!(p.throughput[3] > 0.0f && VCM_DVCM(p) > 0.0f && p.spare[1] > 0.0f)) return radiance;
    const float lightPdf = p.spare[1] * vcmSkyPdf(distribution, texel, sinTheta);
    return v3scale(radiance, 1.0f / (1.0f + VCM_DVCM(p) * vcmMis(lightPdf)));
}

KERNEL void generateHitDataVCM(GLOBAL const unsigned int* seeds, GLOBAL const RtHit* hits, GLOBAL const float* triangles,
                               GLOBAL const float* positions, GLOBAL const float* normals, GLOBAL const float* maxAngles,
                               GLOBAL const float* tangents, GLOBAL const float* texCoords,
                               GLOBAL const VcmMaterial* materials, GLOBAL const int* materialIds,
                               GLOBAL const unsigned int* textureSet0, GLOBAL const unsigned int* textureSet2,
                               GLOBAL const unsigned int* normalMaps, GLOBAL const int* rayInfo, GLOBAL const RtRay* rays,
                               int envLightIndex, GLOBAL const float* envTexels, GLOBAL const float* envDistribution,
                               GLOBAL const VcmLight* lights, GLOBAL VcmPath* lightVertices, GLOBAL VcmPath* paths,
                               GLOBAL int* vertexCounter, GLOBAL float* accumImage, int lightPass)
{
    const int i = VCM_INDEX();
    VcmPath p = paths[i];
    if (!p.alive || rayInfo[i] < 0) return;
    const RtHit h = hits[i];
    if (h.triangle < 0) {
        p.position[3] = 0.0f;
        if (lightPass) p.alive = 0;
        else v3store(p.normal, vcmSkyHit(p, envLightIndex, lights, envTexels, envDistribution));
        paths[i] = p;
        return;
    }
    const int t = h.triangle;
    const float w0 = 1.0f - h.u - h.v;
    V3 pos = v3(0.0f, 0.0f, 0.0f), n = v3(0.0f, 0.0f, 0.0f);
    float s = 0.0f, tc = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float w = k == 0 ? w0 : k == 1 ? h.u : h.v;
        pos = v3add(pos, v3scale(v3loadg(positions + 4 * (3 * t + k)), w));
        n = v3add(n, v3scale(v3loadg(normals + 4 * (3 * t + k)), w));
        s += texCoords[2 * (3 * t + k)] * w;
        tc += texCoords[2 * (3 * t + k) + 1] * w;
    }
    const V3 d = v3(rays[i].dx, rays[i].dy, rays[i].dz);
    const V3 travelled = v3sub(pos, v3(rays[i].ox, rays[i].oy, rays[i].oz));
    n = v3normalize(n);
    /* the ratios carried to this surface (every light path starts at a point at a finite distance) */
    const float cosIn = FMAX(fabs(v3dot(n, v3normalize(d))), 1e-6f);
    VCM_DVCM(p) *= vcmMis(v3dot(travelled, travelled));
    VCM_DVCM(p) /= vcmMis(cosIn);
    VCM_DVC(p) /= vcmMis(cosIn);
    VCM_DVM(p) /= vcmMis(cosIn);
    const int inside = v3dot(n, d) > 0.0f;
    if (inside) n = v3scale(n, -1.0f); /* facing the ray */
    p.spare[0] = inside ? 1.0f : 0.0f;
    const int m = materialIds[t];
    const VcmMaterial mat = materials[m];
    V3 albedo = mat.type == VCM_METAL ? v3(1.0f, 1.0f, 1.0f)
                                      : vcmTexel(textureSet0, mat.colourOffset, mat.colourWidth, mat.colourHeight, s, tc);
    v3store(p.position, v3add(pos, v3scale(n, VCM_EPS)));
    p.position[3] = 1.0f;
    v3store(p.normal, n);
    p.normal[3] = (float)m;
    v3store(p.albedo, albedo);
    p.direction[3] = (float)mat.type;
    paths[i] = p;
    if (lightPass && vcmDiffuse(mat.type)) {
        const int slot = ATOMIC_ADD_INT(vertexCounter, 1);
        if (slot < (int)(GLOBAL_SIZE(0) * GLOBAL_SIZE(1))) lightVertices[slot] = p;
    }
    (void)seeds;
    (void)triangles;
    (void)maxAngles;
    (void)tangents;
    (void)textureSet2;
    (void)normalMaps;
    (void)lights;
    (void)accumImage;
}

/* A light path's diffuse hit joined to the camera: its weighted value waits in the
   connection record, with the pixel it projects onto, for the shadow ray to the camera. */
KERNEL void connectToCamera(GLOBAL const unsigned int* seeds, GLOBAL RtRay* rays, GLOBAL int* rayInfo,
                            GLOBAL VcmPath* paths, GLOBAL VcmConnection* connections, GLOBAL const VcmCamera* camera,
                            GLOBAL const VcmMaterial* materials, GLOBAL const unsigned int* textureSet0,
                            GLOBAL const unsigned int* textureSet2, int pixelCount, float mergingFactor,
                            float iteration, GLOBAL float* accumImage)
{
    const int i = VCM_INDEX();
    const int w = GLOBAL_SIZE(0), h = GLOBAL_SIZE(1);
    connections[i].value[3] = 0.0f;
    rayInfo[i] = -1;
    const VcmPath p = paths[i];
    if (!p.alive || p.position[3] <= 0.0f || !vcmDiffuse((int)p.direction[3])) return;
    const V3 x = v3load(p.position), n = v3load(p.normal);
    const V3 eye = v3loadg(camera->position);
    const V3 toCamera = v3sub(eye, x);
    const float dist2 = v3dot(toCamera, toCamera);
    const V3 wo = v3normalize(toCamera);
    const float cosAtCamera = -v3dot(v3loadg(camera->direction), wo);
    const float cosToCamera = v3dot(n, wo);
    if (cosAtCamera <= 0.0f || cosToCamera <= 0.0f || dist2 <= 0.0f) return;
    GLOBAL const float* m = camera->worldToRaster;
    float r[4];
    for (int j = 0; j < 4; ++j) r[j] = x.x * m[j] + x.y * m[4 + j] + x.z * m[8 + j] + m[12 + j];
    if (r[3] <= 0.0f) return;
    const float rx = r[0] / r[3], ry = r[1] / r[3];
    if (!(rx >= 0.0f && rx < (float)w && ry >= 0.0f && ry < (float)h)) return;
    /* the camera's density of this surface point, per unit area */
    const float toImage = camera->imagePlane / cosAtCamera;
    const float cameraPdfA = toImage * toImage / cosAtCamera * cosToCamera / dist2;
    const float lightPaths = (float)pixelCount;
    const float reverse = vcmDiffusePdf(n, v3scale(v3load(p.direction), -1.0f));
    const float wLight = vcmMis(cameraPdfA / lightPaths) * (mergingFactor + VCM_DVCM(p) + VCM_DVC(p) * vcmMis(reverse));
    const V3 value = v3scale(v3mul(v3load(p.throughput), v3load(p.albedo)),
                             cameraPdfA / (VCM_PI * lightPaths * (1.0f + wLight)));
    v3storeg(connections[i].value, value);
    connections[i].value[3] = 1.0f;
    connections[i].pixel = min((int)ry, h - 1) * w + min((int)rx, w - 1);
    vcmSetRay(rays, rayInfo, i, x, toCamera, 1.0f - VCM_EPS, i);
    (void)seeds;
    (void)materials;
    (void)textureSet0;
    (void)textureSet2;
    (void)iteration;
    (void)accumImage;
}

/* A valid connection whose shadow ray reached its end adds its value to its pixel. */
KERNEL void finishConnection(GLOBAL const RtHit* hits, GLOBAL VcmConnection* connections, GLOBAL float* accumImage)
{
    const int i = VCM_INDEX();
    const VcmConnection c = connections[i];
    if (c.value[3] > 0.0f && hits[i].triangle < 0) vcmAddPixel(accumImage, c.pixel, v3(c.value[0], c.value[1], c.value[2]));
    connections[i].value[3] = 0.0f;
}

KERNEL void generatePrimaryRayVCM(GLOBAL const VcmCamera* camera, GLOBAL const unsigned int* seeds, GLOBAL RtRay* rays,
                                  GLOBAL int* rayInfo, GLOBAL float* pixelAux, float iteration, GLOBAL VcmPath* paths)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1);
    const int w = GLOBAL_SIZE(0), h = GLOBAL_SIZE(1);
    const int i = VCM_INDEX();
    VcmPath p;
    vcmSeed(seeds, i, iteration, 0x5678u, &p.rngA, &p.rngB);
    const float fx = ((float)x + vcmRandom(&p.rngA, &p.rngB)) / (float)w;
    const float fy = 1.0f - ((float)y + vcmRandom(&p.rngA, &p.rngB)) / (float)h; /* 0 at the bottom */
    V3 d = v3(0.0f, 0.0f, 0.0f);
    const float weights[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
    for (int k = 0; k < 4; ++k) d = v3add(d, v3scale(v3loadg(camera->corners[k]), weights[k]));
    d = v3normalize(d);
    const V3 o = v3loadg(camera->position);
    p.pixel = i;
    p.alive = 1;
    for (int c = 0; c < 4; ++c) p.throughput[c] = c < 3 ? 1.0f : 0.0f;
    v3store(p.position, o);
    p.position[3] = 0.0f;
    v3store(p.direction, d);
    p.direction[3] = 0.0f;
    for (int c = 0; c < 4; ++c) p.normal[c] = p.albedo[c] = p.spare[c] = 0.0f;
    /* the camera's density of the direction over the light paths' count (one per pixel) */
    const float cosAtCamera = FMAX(v3dot(d, v3loadg(camera->direction)), 1e-6f);
    const float toImage = camera->imagePlane / cosAtCamera;
    VCM_DVCM(p) = vcmMis((float)(w * h) * cosAtCamera / (toImage * toImage));
    paths[i] = p;
    pixelAux[2 * i] = floor(iteration); /* the samples since the restart, this one included */
    vcmSetRay(rays, rayInfo, i, o, d, RT_NO_HIT_T, i);
}

/* A camera path whose last ray left the scene takes the sky (weighed when its ray met it) and ends. */
KERNEL void le(GLOBAL const VcmLight* lights, GLOBAL VcmPath* paths, GLOBAL const VcmMaterial* materials,
               GLOBAL float* accumImage)
{
    const int i = VCM_INDEX();
    if (!paths[i].alive || paths[i].position[3] > 0.0f) return;
    vcmAddPixel(accumImage, paths[i].pixel, v3mul(v3loadg(paths[i].throughput), v3loadg(paths[i].normal)));
    paths[i].alive = 0;
    (void)lights;
    (void)materials;
}

/* At a diffuse hit, one light through a shadow ray, picked alike among the point lights and
   the sky (a direction drawn by its distribution): its value waits in the connection record
   for finishConnection. */
KERNEL void uniformSampleLight(GLOBAL const unsigned int* seeds, GLOBAL const VcmLight* lights, GLOBAL const float* envTexels,
                               GLOBAL const float* envDistribution, float lightCount, GLOBAL const float* triangles,
                               GLOBAL const float* positions, GLOBAL RtRay* rays, GLOBAL int* rayInfo,
                               GLOBAL VcmPath* paths, GLOBAL const VcmMaterial* materials,
                               GLOBAL const unsigned int* textureSet0, GLOBAL const unsigned int* textureSet2,
                               GLOBAL float* accumImage, GLOBAL VcmConnection* connections, float mergingFactor,
                               float iteration)
{
    const int i = VCM_INDEX();
    VcmPath p = paths[i];
    connections[i].value[3] = 0.0f;
    rayInfo[i] = -1;
    const int count = (int)lightCount;
    const int points = vcmPointLights(lights, count);
    const int sky = vcmSkyLight(lights, count);
    const int sampled = vcmSampledLights(lights, count);
    if (!p.alive || p.position[3] <= 0.0f || !vcmDiffuse((int)p.direction[3])) return;
    p.spare[1] = sky >= 0 ? 1.0f / (float)sampled : 0.0f;
    paths[i] = p;
    if (sampled == 0) return;
    const int k = min((int)(vcmRandom(&p.rngA, &p.rngB) * (float)sampled), sampled - 1);
    const V3 x = v3load(p.position), n = v3load(p.normal);
    const V3 fromCamera = v3mul(v3load(p.throughput), v3load(p.albedo));
    const float reverse = vcmDiffusePdf(n, v3scale(v3load(p.direction), -1.0f));
    V3 value;
    V3 toLight;
    float tmax;
    if (k == points) {
        const float u1 = vcmRandom(&p.rngA, &p.rngB), u2 = vcmRandom(&p.rngA, &p.rngB);
        paths[i] = p;
        toLight = vcmSampleSky(lights + sky, envDistribution, u1, u2);
        const float cosine = v3dot(n, toLight);
        float sinTheta = 0.0f;
        const int texel = vcmSkyTexel(lights + sky, envTexels, toLight, &sinTheta);
        const float lightPdf = vcmSkyPdf(envDistribution, texel, sinTheta) / (float)sampled;
        if (cosine <= 0.0f || !(lightPdf > 0.0f)) return;
        /* against a camera path scattered into the same direction (cosine-weighted) */
        const float weight = 1.0f / (1.0f + vcmMis(vcmDiffusePdf(n, toLight) / lightPdf));
        value = v3scale(v3mul(fromCamera, vcmSkyRadiance(lights + sky, envTexels, texel)),
                        cosine / (VCM_PI * lightPdf) * weight);
        tmax = RT_NO_HIT_T;
    } else {
        paths[i] = p;
        const int l = vcmPointLight(lights, count, k);
        toLight = v3sub(v3loadg(lights[l].position), x);
        const float dist2 = v3dot(toLight, toLight);
        const float cosine = v3dot(n, v3normalize(toLight));
        if (cosine <= 0.0f || dist2 <= 0.0f) return;
        /* against reaching this point from a light path (the light picked with 1 / points,
           emitted with 1 / 4 pi), joined or merged */
        const float wCamera = vcmMis(cosine / (4.0f * VCM_PI * dist2) * (float)sampled / (float)points) *
                              (mergingFactor + VCM_DVCM(p) + VCM_DVC(p) * vcmMis(reverse));
        value = v3scale(v3mul(fromCamera, v3loadg(lights[l].colour)),
                        cosine / (VCM_PI * dist2) * (float)sampled / (1.0f + wCamera));
        tmax = 1.0f - VCM_EPS;
    }
    v3storeg(connections[i].value, value);
    connections[i].value[3] = 1.0f;
    connections[i].pixel = p.pixel;
    vcmSetRay(rays, rayInfo, i, x, toLight, tmax, i);
    (void)seeds;
    (void)triangles;
    (void)positions;
    (void)materials;
    (void)textureSet0;
    (void)textureSet2;
    (void)accumImage;
    (void)iteration;
}

/* A camera path's diffuse hit joined to one light vertex drawn uniformly from all of this
   iteration's: the value, scaled by vertices per light path, waits for the shadow ray. */
KERNEL void connectVertices(GLOBAL const unsigned int* seeds, GLOBAL RtRay* rays, GLOBAL int* rayInfo,
                            GLOBAL const VcmPath* lightVertices, GLOBAL VcmPath* paths, GLOBAL VcmConnection* connections,
                            GLOBAL const VcmMaterial* materials, GLOBAL const unsigned int* textureSet0,
                            GLOBAL const unsigned int* textureSet2, float mergingFactor, GLOBAL const int* vertexCounter,
                            GLOBAL float* accumImage)
{
    const int i = VCM_INDEX();
    const int slots = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    connections[i].value[3] = 0.0f;
    rayInfo[i] = -1;
    VcmPath p = paths[i];
    const int count = min(vertexCounter[0], slots);
    if (!p.alive || p.position[3] <= 0.0f || !vcmDiffuse((int)p.direction[3]) || count <= 0) return;
    const int k = min((int)(vcmRandom(&p.rngA, &p.rngB) * (float)count), count - 1);
    paths[i] = p;
    const VcmPath v = lightVertices[k];
    const V3 x = v3load(p.position), n = v3load(p.normal);
    const V3 y = v3load(v.position), ny = v3load(v.normal);
    const V3 between = v3sub(y, x);
    const float dist2 = v3dot(between, between);
    const V3 dir = v3normalize(between);
    const float cosCamera = v3dot(n, dir), cosLight = -v3dot(ny, dir);
    if (cosCamera <= 0.0f || cosLight <= 0.0f || dist2 <= 0.0f) return;
    const float cameraReverse = vcmDiffusePdf(n, v3scale(v3load(p.direction), -1.0f));
    const float lightReverse = vcmDiffusePdf(ny, v3scale(v3load(v.direction), -1.0f));
    /* each side's density of the other's point, per unit area */
    const float cameraPdfA = cosCamera / VCM_PI * cosLight / dist2;
    const float lightPdfA = cosLight / VCM_PI * cosCamera / dist2;
    const float wLight = vcmMis(cameraPdfA) * (mergingFactor + VCM_DVCM(v) + VCM_DVC(v) * vcmMis(lightReverse));
    const float wCamera = vcmMis(lightPdfA) * (mergingFactor + VCM_DVCM(p) + VCM_DVC(p) * vcmMis(cameraReverse));
    const float geometry = cosCamera * cosLight / dist2;
    const V3 f = v3mul(v3load(p.albedo), v3load(v.albedo));
    const V3 value = v3scale(v3mul(v3mul(v3load(p.throughput), v3load(v.throughput)), f),
                             geometry / (VCM_PI * VCM_PI * (1.0f + wLight + wCamera)) * (float)count / (float)slots);
    v3storeg(connections[i].value, value);
    connections[i].value[3] = 1.0f;
    connections[i].pixel = p.pixel;
    vcmSetRay(rays, rayInfo, i, x, between, 1.0f - VCM_EPS, i);
    (void)seeds;
    (void)materials;
    (void)textureSet0;
    (void)textureSet2;
    (void)accumImage;
}

/* The next ray of a path from its surface: cosine-weighted at diffuse surfaces, reflected at
   mirrors and metals, reflected or refracted (by Fresnel's odds) in glass. */
KERNEL void sampleScattering(GLOBAL const unsigned int* seeds, GLOBAL RtRay* rays, GLOBAL int* rayInfo,
                             GLOBAL VcmPath* paths, GLOBAL const VcmMaterial* materials,
                             GLOBAL const unsigned int* textureSet0, GLOBAL const unsigned int* textureSet2,
                             float connectionFactor, float mergingFactor, int lightPass, float iteration,
                             GLOBAL float* accumImage)
{
    const int i = VCM_INDEX();
    VcmPath p = paths[i];
    rayInfo[i] = -1;
    if (!p.alive || p.position[3] <= 0.0f) {
        if (p.alive && lightPass) paths[i].alive = 0;
        return;
    }
    const int type = (int)p.direction[3];
    const V3 n = v3load(p.normal), d = v3load(p.direction);
    V3 throughput = v3load(p.throughput), next;
    if (type == VCM_MIRROR || type == VCM_METAL) {
        next = v3sub(d, v3scale(n, 2.0f * v3dot(d, n)));
        if (type == VCM_METAL) {
            /* reflectance at normal incidence from (eta, k) */
            GLOBAL const float* f = (GLOBAL const float*)(materials + (int)p.normal[3]);
            const V3 eta = v3loadg(f), k = v3loadg(f + 4);
            const V3 one = v3(1.0f, 1.0f, 1.0f);
            const V3 k2 = v3mul(k, k);
            const V3 a = v3add(v3mul(v3sub(eta, one), v3sub(eta, one)), k2);
            const V3 b = v3add(v3mul(v3add(eta, one), v3add(eta, one)), k2);
            throughput = v3mul(throughput, v3(a.x / b.x, a.y / b.y, a.z / b.z));
        } else {
            throughput = v3mul(throughput, v3load(p.albedo));
        }
    } else if (type == VCM_GLASS || type == VCM_ROUGH_GLASS) {
        /* n faces the incoming ray; spare[0] tells whether the ray came from inside */
        const float materialIor = materials[(int)p.normal[3]].ior;
        const float ior = materialIor > 0.0f ? materialIor : 1.5f;
        const int inside = p.spare[0] > 0.0f;
        const float eta = inside ? ior : 1.0f / ior;
        const float cosi = -v3dot(d, n);
        const float sin2t = eta * eta * (1.0f - cosi * cosi);
        float reflectance = 1.0f;
        V3 refracted = v3(0.0f, 0.0f, 0.0f);
        if (sin2t < 1.0f) {
            const float cost = sqrt(1.0f - sin2t);
            refracted = v3add(v3scale(d, eta), v3scale(n, eta * cosi - cost));
            const float r0 = (1.0f - eta) / (1.0f + eta);
            const float f0 = r0 * r0;
            const float c = 1.0f - cosi;
            reflectance = f0 + (1.0f - f0) * c * c * c * c * c;
        }
        if (vcmRandom(&p.rngA, &p.rngB) < reflectance) {
            next = v3sub(d, v3scale(n, 2.0f * v3dot(d, n)));
        } else {
            next = v3normalize(refracted);
            p.position[0] -= 2.0f * VCM_EPS * n.x; /* the far side of the surface */
            p.position[1] -= 2.0f * VCM_EPS * n.y;
            p.position[2] -= 2.0f * VCM_EPS * n.z;
        }
    } else {
        const float u1 = vcmRandom(&p.rngA, &p.rngB), u2 = vcmRandom(&p.rngA, &p.rngB);
        next = vcmCosineDirection(n, u1, u2);
        throughput = v3mul(throughput, v3load(p.albedo));
    }
    const float cosOut = fabs(v3dot(n, next));
    if (vcmDiffuse(type)) {
        /* the reverse density of the incoming direction and the forward one (cos / pi) */
        const float reverse = vcmMis(vcmDiffusePdf(n, v3scale(d, -1.0f)));
        const float forward = vcmMis(cosOut / FMAX(vcmDiffusePdf(n, next), 1e-12f));
        const float dvcm = VCM_DVCM(p);
        VCM_DVC(p) = forward * (VCM_DVC(p) * reverse + dvcm + mergingFactor);
        VCM_DVM(p) = forward * (VCM_DVM(p) * reverse + dvcm * connectionFactor + 1.0f);
        VCM_DVCM(p) = vcmMis(1.0f / FMAX(vcmDiffusePdf(n, next), 1e-12f));
    } else {
        /* a specular bounce: nothing connects or merges here */
        VCM_DVCM(p) = 0.0f;
        VCM_DVC(p) *= vcmMis(cosOut);
        VCM_DVM(p) *= vcmMis(cosOut);
    }
    /* Russian roulette after three bounces (left out of the densities of every technique alike) */
    const float bounces = p.throughput[3] + 1.0f;
    if (bounces > 3.0f) {
        const float q = FMIN(0.95f, FMAX(throughput.x, FMAX(throughput.y, throughput.z)));
        if (!(vcmRandom(&p.rngA, &p.rngB) < q)) {
            p.alive = 0;
            paths[i] = p;
            return;
        }
        throughput = v3scale(throughput, 1.0f / q);
    }
    v3store(p.throughput, throughput);
    p.throughput[3] = bounces;
    v3store(p.direction, next);
    p.position[3] = 0.0f;
    paths[i] = p;
    vcmSetRay(rays, rayInfo, i, v3load(p.position), next, RT_NO_HIT_T, i);
    (void)seeds;
    (void)textureSet0;
    (void)textureSet2;
    (void)iteration;
    (void)accumImage;
}

/* The mean of the pixel's samples. */
KERNEL void filterImage(GLOBAL const float* accumImage, GLOBAL const float* pixelAux, GLOBAL float* filteredImage)
{
    const int i = VCM_INDEX();
    const float n = pixelAux[2 * i];
    const float scale = n > 0.0f ? 1.0f / n : 0.0f;
    for (int c = 0; c < 3; ++c) filteredImage[4 * i + c] = accumImage[4 * i + c] * scale;
    filteredImage[4 * i + 3] = 1.0f;
}

/* The mean, clamped to [0, 1] and gamma-encoded, into the output image. */
KERNEL void updateImage(GLOBAL const float* accumImage, GLOBAL const float* filteredImage, IMAGE2D_OUT output)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1);
    const int i = VCM_INDEX();
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = pow(CLAMPF(filteredImage[4 * i + c], 0.0f, 1.0f), 1.0f / 2.2f);
    WRITE_IMAGE2D_F(output, x, y, MAKE_FLOAT4(v[0], v[1], v[2], 1.0f));
    (void)accumImage;
}
