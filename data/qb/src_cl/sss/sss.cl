/* Subsurface scattering: per view, jittered primary rays, the hit data of the pixels that see
 * a scattering mesh, sample points on every scattering mesh chosen by its triangle weights
 * with shadow rays toward the view's light, the dipole sum at every covered pixel and the
 * display of the accumulated frames. Built after kernel_dialect.h and rt_types.cl, with
 * SAMPLE_COUNT (samples per pixel per frame), SSS_TRIANGLES (static triangles: the stride of
 * the per-view triangle arrays), SSS_MATERIALS (the stride of the per-view sums) and
 * SSS_PIXELS (the image's pixels: the seeds hold four words for each).
 *
 * Per-view arrays (view k): irradiance[k * SSS_TRIANGLES + t] is the light's irradiance at
 * the centre of static triangle t; weights[k * SSS_TRIANGLES + t] the running sum of
 * irradiance x area over the triangles of t's material up to t; sums[k * SSS_MATERIALS + m]
 * the material's total. The camera parameter's first four floats are the view's light.
 *
 * Built with SSS_RUNTIME_LAYOUT instead (one module for every scene and image), the three
 * strides are read from words 4, 5 and 6 of the camera parameter (triangles, materials,
 * pixels), which the host writes after the light; "triangleWeightScan" then takes the camera
 * parameter as a fifth argument and "display" the hit data as a sixth. SSS_WARM_UP_SAMPLES
 * adds "subsurfaceScatteringWarmUp", the scattering with that many samples. */

#define SSS_PI 3.14159265f
/* the point light's power: the precomputed arrays are for a light of power 1 */
#define SSS_LIGHT_POWER 100.0f
#define SSS_RAY_EPSILON 1e-3f

#ifdef SSS_RUNTIME_LAYOUT
#define SSS_LAYOUT_WORD(parameter, word) (((GLOBAL const int*)(parameter))[word])
#define SSS_TRIANGLES_OF(parameter) SSS_LAYOUT_WORD(parameter, 4)
#define SSS_MATERIALS_OF(parameter) SSS_LAYOUT_WORD(parameter, 5)
#define SSS_PIXELS_OF(parameter) SSS_LAYOUT_WORD(parameter, 6)
#define SSS_SCAN_LAYOUT_ARG , GLOBAL const float4* cameraParameter
#define SSS_DISPLAY_HIT_DATA_ARG , GLOBAL const SssHitData* hitData
#else
#define SSS_TRIANGLES_OF(parameter) SSS_TRIANGLES
#define SSS_MATERIALS_OF(parameter) SSS_MATERIALS
#define SSS_PIXELS_OF(parameter) SSS_PIXELS
#define SSS_SCAN_LAYOUT_ARG
#define SSS_DISPLAY_HIT_DATA_ARG
#endif

/* 112 bytes, as the host packs it */
typedef struct {
    float sigma_t[4], D[4], sigma_tr[4], de[4], sigma_tm[4];
    float Cp_norm, Cp, Ce, A;
    int firstSample, sampleCount, firstTriangle, triangleCount;
} SssMaterial;

/* 96 bytes per pixel: where its primary ray hit, the way back to the eye and, for a pixel on
 * a scattering mesh, its material (-1 otherwise; triangle -1 for a miss) */
typedef struct {
    float position[4];
    float normal[4];
    float toEye[4];
    int material, triangle, reserved0, reserved1;
    float reserved[8];
} SssHitData;

/* 32 bytes: a point on a scattering mesh and the light it receives (position w: the flux it
 * stands for, 0 when unlit), its normal */
typedef struct {
    float position[4];
    float normal[4];
} SssSamplePoint;

typedef struct {
    float x, y, z;
} SssVec;

DEVICE_FN SssVec sssVec(float x, float y, float z)
{
    SssVec v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}
DEVICE_FN SssVec sssLoad(GLOBAL const float4* p) { return sssVec((*p).x, (*p).y, (*p).z); }
DEVICE_FN SssVec sssSub(SssVec a, SssVec b) { return sssVec(a.x - b.x, a.y - b.y, a.z - b.z); }
DEVICE_FN SssVec sssAdd(SssVec a, SssVec b) { return sssVec(a.x + b.x, a.y + b.y, a.z + b.z); }
DEVICE_FN SssVec sssScale(SssVec a, float s) { return sssVec(a.x * s, a.y * s, a.z * s); }
DEVICE_FN float sssDot(SssVec a, SssVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DEVICE_FN SssVec sssCross(SssVec a, SssVec b)
{
    return sssVec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
DEVICE_FN SssVec sssNormalize(SssVec a)
{
    const float l2 = sssDot(a, a);
    return l2 > 0.0f ? sssScale(a, RSQRT(l2)) : a;
}
/* a * (1 - u - v) + b * u + c * v */
DEVICE_FN SssVec sssBlend(SssVec a, SssVec b, SssVec c, float u, float v)
{
    return sssAdd(sssScale(a, 1.0f - u - v), sssAdd(sssScale(b, u), sssScale(c, v)));
}

/* xorshift128 on a pixel's four seed words, kept in registers between load and store */
typedef struct {
    unsigned int s0, s1, s2, s3;
} SssRandom;

DEVICE_FN SssRandom sssLoadRandom(GLOBAL const unsigned int* seeds, int i)
{
    SssRandom r;
    r.s0 = seeds[4 * i];
    r.s1 = seeds[4 * i + 1];
    r.s2 = seeds[4 * i + 2];
    r.s3 = seeds[4 * i + 3];
    if ((r.s0 | r.s1 | r.s2 | r.s3) == 0u) r.s0 = 0x9E3779B9u; /* the one state that stays put */
    return r;
}
DEVICE_FN void sssStoreRandom(GLOBAL unsigned int* seeds, int i, SssRandom r)
{
    seeds[4 * i] = r.s0;
    seeds[4 * i + 1] = r.s1;
    seeds[4 * i + 2] = r.s2;
    seeds[4 * i + 3] = r.s3;
}
DEVICE_FN unsigned int sssNext(SssRandom* r)
{
    unsigned int t = r->s3;
    const unsigned int s = r->s0;
    r->s3 = r->s2;
    r->s2 = r->s1;
    r->s1 = s;
    t ^= t << 11;
    t ^= t >> 8;
    r->s0 = t ^ s ^ (s >> 19);
    return r->s0;
}
/* uniform in [0, 1) */
DEVICE_FN float sssUniform(SssRandom* r) { return (float)(sssNext(r) >> 8) * (1.0f / 16777216.0f); }

DEVICE_FN SssVec sssTriangleNormal(GLOBAL const float4* normals, int t, float u, float v)
{
    return sssNormalize(sssBlend(sssLoad(&normals[3 * t]), sssLoad(&normals[3 * t + 1]), sssLoad(&normals[3 * t + 2]), u, v));
}

/* irradiance of a point light of power 1 at a point with that normal */
DEVICE_FN float sssIrradiance(SssVec light, SssVec p, SssVec n)
{
    const SssVec l = sssSub(light, p);
    const float d2 = sssDot(l, l);
    const float c = sssDot(n, l) * RSQRT(d2);
    return c > 0.0f ? c / d2 : 0.0f;
}

/* diffuse reflectance of the dipole at distance squared r2, channel c */
DEVICE_FN float sssDipole(GLOBAL const SssMaterial* m, int c, float r2)
{
    const float sigmaTr = m->sigma_tr[c];
    const float D = m->D[c];
    const float sigmaT = m->sigma_t[c];
    const float zr = 1.0f / sigmaT;
    const float zv = zr + 4.0f * m->A * D;
    const float albedo = 1.0f - sigmaTr * sigmaTr * D / sigmaT;
    const float dr = sqrt(r2 + zr * zr);
    const float dv = sqrt(r2 + zv * zv);
    const float real = zr * (sigmaTr * dr + 1.0f) * FAST_EXP(-sigmaTr * dr) / (dr * dr * dr);
    const float virt = zv * (sigmaTr * dv + 1.0f) * FAST_EXP(-sigmaTr * dv) / (dv * dv * dv);
    return albedo / (4.0f * SSS_PI) * (real + virt);
}

KERNEL void clearAccumThree(GLOBAL float4* accum0, GLOBAL float4* accum1, GLOBAL float4* accum2)
{
    const int i = RT_RAY_INDEX();
    accum0[i] = MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    accum1[i] = MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    accum2[i] = MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
}

KERNEL void clearAccum(GLOBAL float4* accum)
{
    accum[RT_RAY_INDEX()] = MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
}

/* One ray per pixel of a w x h view through a random point of the pixel; row 0 at the top.
 * Global (w, h). */
KERNEL void generatePrimaryRaysAA(GLOBAL const RtCamera* camera, GLOBAL int* rayValues, GLOBAL RtRay* rays,
                                  GLOBAL unsigned int* seeds)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int i = RT_RAY_INDEX();
    SssRandom random = sssLoadRandom(seeds, i);
    const float u = ((float)x + sssUniform(&random)) / (float)GLOBAL_SIZE(0);
    const float v = ((float)y + sssUniform(&random)) / (float)GLOBAL_SIZE(1);
    sssStoreRandom(seeds, i, random);

    RtRay ray;
    ray.ox = camera->eye[0];
    ray.oy = camera->eye[1];
    ray.oz = camera->eye[2];
    ray.tmin = 0.0f;
    /* along the top edge and the bottom edge, then between them */
    float d[3];
    for (int c = 0; c < 3; ++c) {
        const float top = camera->topLeft[c] + (camera->topRight[c] - camera->topLeft[c]) * u;
        const float bottom = camera->bottomLeft[c] + (camera->bottomRight[c] - camera->bottomLeft[c]) * u;
        d[c] = top + (bottom - top) * v;
    }
    ray.dx = d[0];
    ray.dy = d[1];
    ray.dz = d[2];
    ray.tmax = RT_NO_HIT_T;
    rays[i] = ray;
    rayValues[i] = i;
}

/* The hit data of every pixel; counter1 counts the pixels that see no scattering mesh.
 * Global (w, h). */
KERNEL void generateHitDataSSS(GLOBAL const RtHit* hits, GLOBAL const float4* normals, GLOBAL const RtRay* rays,
                               GLOBAL SssHitData* hitData, GLOBAL const SssMaterial* materials, int materialCount,
                               GLOBAL int* counter1)
{
    const int i = RT_RAY_INDEX();
    const RtHit hit = hits[i];
    const RtRay ray = rays[i];
    SssHitData out;
    out.triangle = hit.triangle;
    out.material = -1;
    for (int m = 0; m < materialCount && hit.triangle >= 0; ++m)
        if (hit.triangle >= materials[m].firstTriangle &&
            hit.triangle < materials[m].firstTriangle + materials[m].triangleCount)
            out.material = m;
    const SssVec dir = sssVec(ray.dx, ray.dy, ray.dz);
    const SssVec p = hit.triangle >= 0 ? sssAdd(sssVec(ray.ox, ray.oy, ray.oz), sssScale(dir, hit.t)) : sssVec(0, 0, 0);
    const SssVec n = hit.triangle >= 0 ? sssTriangleNormal(normals, hit.triangle, hit.u, hit.v) : sssVec(0, 0, 0);
    const SssVec e = sssScale(sssNormalize(dir), -1.0f);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = p.z;
    out.position[3] = 1.0f;
    out.normal[0] = n.x;
    out.normal[1] = n.y;
    out.normal[2] = n.z;
    out.normal[3] = 0.0f;
    out.toEye[0] = e.x;
    out.toEye[1] = e.y;
    out.toEye[2] = e.z;
    out.toEye[3] = 0.0f;
    out.reserved0 = 0;
    out.reserved1 = 0;
    for (int k = 0; k < 8; ++k) out.reserved[k] = 0.0f;
    hitData[i] = out;
    if (out.material < 0) ATOMIC_ADD_INT(counter1, 1);
}

/* Sample point firstSample + i on the material's triangles firstTriangle .. + count - 1: a
 * triangle drawn by its weight, a uniform point on it, and the shadow ray toward the light
 * (t < 1 before the light). Global: the material's sample points, 1-D. */
KERNEL void sampleTriangleMesh(int firstTriangle, int firstSample, int triangleCount, GLOBAL unsigned int* seeds,
                               GLOBAL const float4* positions, GLOBAL const float4* normals,
                               GLOBAL const float* weights, GLOBAL SssSamplePoint* samplePoints,
                               GLOBAL const float* irradiance, GLOBAL RtRay* sampleRays,
                               GLOBAL const float4* cameraParameter, int viewIndex)
{
    const int s = firstSample + GLOBAL_ID(0);
    const int seed = s % SSS_PIXELS_OF(cameraParameter); /* sample points may outnumber the pixels' seeds */
    GLOBAL const float* cdf = weights + viewIndex * SSS_TRIANGLES_OF(cameraParameter) + firstTriangle;
    const float total = triangleCount > 0 ? cdf[triangleCount - 1] : 0.0f;
    SssRandom random = sssLoadRandom(seeds, seed);
    const float pick = sssUniform(&random) * total;
    int lo = 0, hi = triangleCount - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cdf[mid] > pick) hi = mid;
        else lo = mid + 1;
    }
    const int t = firstTriangle + lo;
    const float r1 = sqrt(sssUniform(&random));
    const float r2 = sssUniform(&random);
    sssStoreRandom(seeds, seed, random);
    const float u = r2 * r1, v = 1.0f - r1;  /* weights of the second and third corner */

    const SssVec p = sssBlend(sssLoad(&positions[3 * t]), sssLoad(&positions[3 * t + 1]), sssLoad(&positions[3 * t + 2]), u, v);
    const SssVec n = sssTriangleNormal(normals, t, u, v);
    const SssVec light = sssLoad(&cameraParameter[0]);
    /* the triangle's share of the material's light, corrected from its centre to the point */
    const float centre = irradiance[viewIndex * SSS_TRIANGLES_OF(cameraParameter) + t];
    const float here = sssIrradiance(light, p, n);
    const float flux = total > 0.0f && centre > 0.0f ? total / (float)GLOBAL_SIZE(0) * here / centre : 0.0f;

    SssSamplePoint sp;
    sp.position[0] = p.x;
    sp.position[1] = p.y;
    sp.position[2] = p.z;
    sp.position[3] = flux;
    sp.normal[0] = n.x;
    sp.normal[1] = n.y;
    sp.normal[2] = n.z;
    sp.normal[3] = 0.0f;
    samplePoints[s] = sp;

    const SssVec o = sssAdd(p, sssScale(n, SSS_RAY_EPSILON));
    const SssVec d = sssSub(light, o);
    RtRay ray;
    ray.ox = o.x;
    ray.oy = o.y;
    ray.oz = o.z;
    ray.tmin = 0.0f;
    ray.dx = d.x;
    ray.dy = d.y;
    ray.dz = d.z;
    ray.tmax = 1.0f;
    sampleRays[s] = ray;
}

/* Every sample ray is cast. Global: all sample points, 1-D. */
KERNEL void weightsInit(GLOBAL int* sampleRayValues)
{
    const int i = GLOBAL_ID(0);
    sampleRayValues[i] = i;
}

/* sampleCount sample points of the pixel's material, each lit one adding its dipole
 * reflectance times its flux; counter2 counts the lit samples evaluated. Pixels of other
 * surfaces get a plain diffuse shade, the background a constant. Adds the frame to the
 * view's accumulation. Global (w, h). */
DEVICE_FN void sssScatter(const int sampleCount, const int i, GLOBAL const SssHitData* hitData,
                          GLOBAL const SssSamplePoint* samplePoints, GLOBAL const RtHit* sampleHits,
                          GLOBAL const SssMaterial* materials, GLOBAL unsigned int* seeds,
                          GLOBAL const float* triangleSums, GLOBAL float4* accum,
                          GLOBAL const float4* cameraParameter, int viewIndex, GLOBAL int* counter2)
{
    const SssHitData hd = hitData[i];
    const SssVec p = sssVec(hd.position[0], hd.position[1], hd.position[2]);
    const SssVec n = sssVec(hd.normal[0], hd.normal[1], hd.normal[2]);
    const SssVec light = sssLoad(&cameraParameter[0]);
    float rgb[3] = {0.02f, 0.02f, 0.03f};

    if (hd.material >= 0) {
        GLOBAL const SssMaterial* m = &materials[hd.material];
        SssRandom random = sssLoadRandom(seeds, i);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        int evaluated = 0;
        for (int k = 0; k < sampleCount; ++k) {
            const int j = m->firstSample + (int)(sssNext(&random) % (unsigned int)m->sampleCount);
            const SssSamplePoint sp = samplePoints[j];
            const RtHit shadow = sampleHits[j];
            const int lit = sp.position[3] > 0.0f && (shadow.triangle < 0 || shadow.t >= 1.0f);
            if (!lit) continue;
            const SssVec d = sssSub(p, sssVec(sp.position[0], sp.position[1], sp.position[2]));
            const float r2 = sssDot(d, d);
            for (int c = 0; c < 3; ++c) sum[c] += sssDipole(m, c, r2) * sp.position[3];
            ++evaluated;
        }
        sssStoreRandom(seeds, i, random);
        ATOMIC_ADD_INT(counter2, evaluated);
        /* sampleCount of the material's points stand for all of them; what leaves the
         * surface toward the eye */
        const SssVec e = sssVec(hd.toEye[0], hd.toEye[1], hd.toEye[2]);
        const float cosine = FMAX(sssDot(n, e), 0.0f);
        const float f0 = 0.04f;
        const float out = 1.0f - (f0 + (1.0f - f0) * pow(1.0f - cosine, 5.0f));
        const float scale = SSS_LIGHT_POWER * (float)m->sampleCount / (float)sampleCount * m->Cp_norm * out / SSS_PI;
        const float materialLight = triangleSums[viewIndex * SSS_MATERIALS_OF(cameraParameter) + hd.material];
        for (int c = 0; c < 3; ++c) rgb[c] = materialLight > 0.0f ? sum[c] * scale : 0.0f;
    } else if (hd.triangle >= 0) {
        const float shade = 0.05f + 0.6f * SSS_LIGHT_POWER * sssIrradiance(light, p, n);
        for (int c = 0; c < 3; ++c) rgb[c] = shade * 0.5f;
    }
    const float4 a = accum[i];
    accum[i] = MAKE_FLOAT4(a.x + rgb[0], a.y + rgb[1], a.z + rgb[2], a.w + 1.0f);
}

#define SSS_SCATTERING_KERNEL(name, samples)                                                                     \
    KERNEL void name(GLOBAL const RtRay* primaryRays, GLOBAL const SssHitData* hitData,                          \
                     GLOBAL const SssSamplePoint* samplePoints, GLOBAL const RtHit* sampleHits,                  \
                     GLOBAL const SssMaterial* materials, GLOBAL unsigned int* seeds,                            \
                     GLOBAL const float* triangleSums, GLOBAL float4* accum, GLOBAL const float4* cameraParameter, \
                     int viewIndex, GLOBAL int* counter2)                                                        \
    {                                                                                                            \
        (void)primaryRays;                                                                                       \
        sssScatter((samples), RT_RAY_INDEX(), hitData, samplePoints, sampleHits, materials, seeds, triangleSums, \
                   accum, cameraParameter, viewIndex, counter2);                                                 \
    }

SSS_SCATTERING_KERNEL(subsurfaceScattering, SAMPLE_COUNT)
#ifdef SSS_WARM_UP_SAMPLES
SSS_SCATTERING_KERNEL(subsurfaceScatteringWarmUp, SSS_WARM_UP_SAMPLES)
#endif

/* The mean of the view's accumulated frames, tone-mapped, into the image at (x + gx, y + gy).
 * Global (w, h). */
KERNEL void display(int x, int y, int frameIndex, GLOBAL const float4* accum, IMAGE2D_OUT image SSS_DISPLAY_HIT_DATA_ARG)
{
    const int gx = GLOBAL_ID(0);
    const int gy = GLOBAL_ID(1);
    const float4 a = accum[RT_RAY_INDEX()];
    const float f = 1.0f / (float)(frameIndex > 0 ? frameIndex : 1);
    const float r = sqrt(1.0f - FAST_EXP(-a.x * f));
    const float g = sqrt(1.0f - FAST_EXP(-a.y * f));
    const float b = sqrt(1.0f - FAST_EXP(-a.z * f));
    WRITE_IMAGE2D_UNORM8(image, x + gx, y + gy, MAKE_FLOAT4(r, g, b, 1.0f));
}

/* View k's irradiance and irradiance x area of triangles 0 .. n - 1. Global n. */
KERNEL void trianglePreCompute(int k, int n, GLOBAL const float4* positions, GLOBAL float* weights,
                               GLOBAL float* sums, GLOBAL const RtHit* primaryHits, GLOBAL const float4* cameraParameter,
                               GLOBAL const float4* normals, GLOBAL float* irradiance)
{
    const int t = GLOBAL_ID(0);
    if (t >= n) return;
    const SssVec a = sssLoad(&positions[3 * t]), b = sssLoad(&positions[3 * t + 1]), c = sssLoad(&positions[3 * t + 2]);
    const SssVec centre = sssScale(sssAdd(a, sssAdd(b, c)), 1.0f / 3.0f);
    const SssVec cr = sssCross(sssSub(b, a), sssSub(c, a));
    const float area = 0.5f * sqrt(sssDot(cr, cr));
    const float e = sssIrradiance(sssLoad(&cameraParameter[0]), centre, sssTriangleNormal(normals, t, 1.0f / 3.0f, 1.0f / 3.0f));
    irradiance[k * SSS_TRIANGLES_OF(cameraParameter) + t] = e;
    weights[k * SSS_TRIANGLES_OF(cameraParameter) + t] = e * area;
}

/* View k's weights of triangles 0 .. n - 1 become their running sum; the total goes to the
 * first material's sum. Global 1. */
KERNEL void triangleWeightScan(int k, int n, GLOBAL float* weights, GLOBAL float* sums SSS_SCAN_LAYOUT_ARG)
{
    float total = 0.0f;
    for (int t = 0; t < n; ++t) {
        total += weights[k * SSS_TRIANGLES_OF(cameraParameter) + t];
        weights[k * SSS_TRIANGLES_OF(cameraParameter) + t] = total;
    }
    sums[k * SSS_MATERIALS_OF(cameraParameter)] = total;
}
