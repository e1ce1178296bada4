#pragma once

// The service's one access point to the description of the machine: owns the model, fills
// it by the collection sequence, and hands it out as the flat property map, a copy, the
// information-page items and the device configurations.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cursors/configuration.h"
#include "cursors/system_info_item.h"
#include "sysinf/device_configurations.h"
#include "sysinf/property_map.h"
#include "sysinf/system_info.h"

class SystemInfoGateway {
public:
    // Fills a model; the service passes sysinf::collectMachineInfo (systeminfo_collection).
    using CollectionSequence = std::function<void(sysinf::SystemInfo&)>;
    // Lists the OpenCL devices each time the configurations are built.
    using ClDeviceQuery = std::function<std::vector<sysinf::ClDeviceFacts>()>;

    explicit SystemInfoGateway(CollectionSequence collectionSequence,
                               ClDeviceQuery clDeviceQuery = sysinf::queryClDevices);
    virtual ~SystemInfoGateway();
    SystemInfoGateway(const SystemInfoGateway&) = delete;
    SystemInfoGateway& operator=(const SystemInfoGateway&) = delete;

    // Runs the collection sequence, then clears the Vulkan section's flag so that no Vulkan
    // data is reported. Exceptions of a collector reach the caller; the model keeps what
    // earlier steps filled.
    void collectSystemInfo();

    // The model in flat form, with "api/cl/configuration_count" and per OpenCL
    // configuration "api/cl/configurations/<i>/name" and ".../type".
    sysinf::PropertyMap getProperties() const;
    sysinf::SystemInfo getSystemInfo() const;
    void loadProperties(const sysinf::PropertyMap& properties);
    // Every item gets the icon text (the folder of the item pictures).
    std::vector<bsvc::SystemInfoItem> getSystemInfoItems(const std::string& icon) const;

    // OpenCL, then CUDA, then graphics configurations.
    std::vector<bsvc::Configuration> getConfigurations() const;
    // Asks the OpenCL driver now; CPU devices count only with CALCUVIA_ALLOW_CPU_DEVICES=1.
    std::vector<bsvc::Configuration> getClConfigurations() const;
    std::vector<bsvc::Configuration> getCudaConfigurations() const;
    std::vector<bsvc::Configuration> getGraphicsConfigurations() const;
    std::map<std::string, std::string> getRestrictionReasons(const sysinf::PropertyMap& properties) const;

private:
    CollectionSequence collectionSequence_;
    ClDeviceQuery clDeviceQuery_;
    sysinf::SystemInfo info_;
};
