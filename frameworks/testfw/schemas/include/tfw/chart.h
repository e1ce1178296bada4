#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tfw/serializable.h"

namespace tfw {

// One named series of numbers.
class Samples : public Serializable {
public:
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::vector<double>& values() { return values_; }
    const std::vector<double>& values() const { return values_; }

    // A null element reads as -1.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    std::vector<double> values_;
    std::string name_;
};

// One chart: a domain series and any number of value series.
class Chart : public Serializable {
public:
    std::string chartId() const { return chartId_; }
    std::string domainAxis() const { return domainAxis_; }
    std::string sampleAxis() const { return sampleAxis_; }
    void setChartId(std::string id) { chartId_ = std::move(id); }
    void setDomainAxis(std::string axis) { domainAxis_ = std::move(axis); }
    void setSampleAxis(std::string axis) { sampleAxis_ = std::move(axis); }

    Samples& domain() { return domain_; }
    const Samples& domain() const { return domain_; }
    std::vector<Samples>& values() { return values_; }
    const std::vector<Samples>& values() const { return values_; }

    // After a read every field reflects the given value alone.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    Samples domain_;
    std::vector<Samples> values_;
    std::string chartId_;
    std::string domainAxis_;
    std::string sampleAxis_;
};

}  // namespace tfw
