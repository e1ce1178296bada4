// Every record writes its field table; the root writes the sections in their order, each
// only when present.

#include "sysinf/property_writer.h"
#include "sysinf/record_fields.h"
#include "sysinf/system_info.h"

namespace sysinf {

// writeFields works from the type of *this, so these definitions look alike yet write different
// fields. The writer is passed by value: a record works on its own copy of the path and cannot
// disturb its caller's.
void DeviceInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void OsInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void DisplayInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void CpuInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void GpuInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void MultiGpuInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void MemoryInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void StorageInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void BatteryInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void CameraInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void ClInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void ClPlatformInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void ClDeviceInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void ClImageFormat::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void CudaInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void CudaDeviceInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void EglInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void EglConfig::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
// Serves both gl and gles; the record does not know which one it is, as the path in the writer
// already tells them apart.
void GlInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void VulkanInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void VulkanDeviceInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void DirectxInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void DirectxDeviceInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void MetalInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }
void MetalDeviceInfo::writeProperties(PropertyWriter writer) const { writeFields(writer, *this); }

// Expects a writer positioned where the section keys should begin; with an empty path the keys
// start at "device". A flag is tested here and not in the records, so calling writeProperties on a
// section directly writes it whatever its flag says.
void SystemInfo::writeProperties(PropertyWriter writer) const
{
    // Has no presence flag, and neither do os and memory: these sections are written even when
    // their fields still hold the defaults.
    writer.writeSection("device", device);
    writer.writeSection("os", os);
    // Lists need no flag, since an empty one has no elements to write.
    writer.writeList("display", display);
    writer.writeList("cpu", cpu);
    writer.writeList("gpu", gpu);
    // The flag keeps a default record, with its gpuCount of -1, from looking like a real multi-GPU
    // setup.
    if (hasMultiGpu) writer.writeSection("multiGpu", multiGpu);
    writer.writeSection("memory", memory);
    writer.writeList("storage", storage);
    writer.writeList("battery", battery);
    writer.writeList("camera", camera);
    // From here to metal the sections belong to the graphics and compute APIs, whose keys are
    // placed below "api/". egl, gles and gl also get a "features" level.
    if (hasCl) writer.writeSection("cl", cl);
    if (hasCuda) writer.writeSection("cuda", cuda);
    if (hasEgl) writer.writeSection("egl", egl);
    if (hasGles) writer.writeSection("gles", gles);
    if (hasGl) writer.writeSection("gl", gl);
    // After clearVulkan() this section is skipped, although its devices are still in the object.
    if (hasVulkan) writer.writeSection("vulkan", vulkan);
    // The DirectX 11 and DirectX 12 lists sit in one record, so they are written together in this
    // single section.
    if (hasDirectx) writer.writeSection("directx", directx);
    if (hasMetal) writer.writeSection("metal", metal);
    // Picks the overload for a map of bools, which uses the feature names as keys:
    // "features/<name>" with "1" or "0".
    if (hasFeatures) writer.writeSection("features", features);
    // Sensors have their own function because their names are stored as values under numbered
    // keys, not as parts of the key. A name that contains a slash therefore cannot add a level to
    // the path.
    if (hasSensor) writer.writeSensors("sensor", sensor);
}

}  // namespace sysinf
