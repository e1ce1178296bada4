/*
 * Keeps one SystemInfo model and derives its answers from it: property maps, item lists and
 * configurations are rebuilt on each call, nothing is cached here. The model changes through
 * collectSystemInfo(), which runs the given sequence on it, or loadProperties(), which lays a
 * property map over it. OpenCL configurations take their devices from the device query at call
 * time instead, so they can be listed before anything was collected.
 */
#include "sysinf/system_info_gateway.h"

#include <utility>

#include "compute_devices/compute_devices.h"
#include "sysinf/device_configurations.h"
#include "sysinf/property_reader.h"
#include "sysinf/property_writer.h"
#include "sysinf/system_info_items.h"
#include "sysinf/system_info_keys.h"

using bsvc::Configuration;
using bsvc::SystemInfoItem;

namespace keys = sysinf::keys;

SystemInfoGateway::SystemInfoGateway(CollectionSequence collectionSequence, ClDeviceQuery clDeviceQuery)
    : collectionSequence_(std::move(collectionSequence)), clDeviceQuery_(std::move(clDeviceQuery))
{
}

SystemInfoGateway::~SystemInfoGateway() = default;

void SystemInfoGateway::collectSystemInfo()
{
    // An empty sequence is allowed: the model then keeps what it holds, apart from the Vulkan part
    // cleared below.
    if (collectionSequence_) collectionSequence_(info_);
    info_.clearVulkan();
}

sysinf::PropertyMap SystemInfoGateway::getProperties() const
{
    sysinf::PropertyMap map;
    info_.writeProperties(sysinf::PropertyWriter(map));

    // Count and entries come from this one list, so they agree: with one device the count is 1 and
    // the entry's keys sit under index 0.
    const std::vector<Configuration> configurations = getClConfigurations();
    map.set(keys::cl::section + "/" + keys::cl::config::configurationCount,
            static_cast<long long>(configurations.size()));
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const std::string prefix =
            keys::cl::section + "/" + keys::cl::config::configurations + "/" + std::to_string(i) + "/";
        map.set(prefix + keys::cl::config::name, configurations[i].name());
        map.set(prefix + keys::cl::config::type, configurations[i].type());
    }
    return map;
}

sysinf::SystemInfo SystemInfoGateway::getSystemInfo() const { return info_; }

void SystemInfoGateway::loadProperties(const sysinf::PropertyMap& properties)
{
    // An overlay, not a replacement: absent keys keep their fields and lists only grow. With two
    // CPUs in the model and "cpu/count" 1 in the map, both stay and the first is updated.
    sysinf::readProperties(properties, info_);
}

std::vector<SystemInfoItem> SystemInfoGateway::getSystemInfoItems(const std::string& icon) const
{
    std::vector<SystemInfoItem> items;
    sysinf::writeItems(info_, sysinf::ItemListContext{&items, icon});
    return items;
}

std::vector<Configuration> SystemInfoGateway::getConfigurations() const
{
    std::vector<Configuration> result = getClConfigurations();
    for (Configuration& configuration : getCudaConfigurations()) result.push_back(std::move(configuration));
    for (Configuration& configuration : getGraphicsConfigurations()) result.push_back(std::move(configuration));
    return result;
}

std::vector<Configuration> SystemInfoGateway::getClConfigurations() const
{
    // Without a query the device list is empty. The CPU permission is asked for on each call, so a
    // changed setting counts for an existing gateway.
    return sysinf::clConfigurations(clDeviceQuery_ ? clDeviceQuery_() : std::vector<sysinf::ClDeviceFacts>(),
                                    sysinf::computeGraphicsApi(getGraphicsConfigurations()),
                                    compute_devices::cpuDevicesAllowed());
}

std::vector<Configuration> SystemInfoGateway::getCudaConfigurations() const
{
    return sysinf::cudaConfigurations(info_, sysinf::computeGraphicsApi(getGraphicsConfigurations()));
}

std::vector<Configuration> SystemInfoGateway::getGraphicsConfigurations() const
{
    return sysinf::graphicsConfigurations(info_);
}

std::map<std::string, std::string> SystemInfoGateway::getRestrictionReasons(const sysinf::PropertyMap& properties) const
{
    return sysinf::restrictionReasons(properties);
}
