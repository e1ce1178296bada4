/*
 * Converts charts and their number series to and from JSON. Chart handles its own texts and passes
 * the domain and each value series to Samples, so both kinds of series share one format.
 */
#include "tfw/chart.h"

namespace tfw {

void Samples::fromJsonValue(const lx::JsonValue& value)
{
    name_ = value["name"].stringD("");
    const lx::JsonValue& values = value["values"];
    // Sized first, then every slot is assigned, so a shorter list leaves no old numbers: reading
    // [4, null] over three values gives 4 and -1.
    values_.resize(values.size());
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = values[i].numberD(-1.0);
}

lx::JsonValue Samples::toJsonValue() const
{
    lx::JsonValue out;
    out["name"] = name_;
    lx::JsonValue& values = out["values"];
    values.resize(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) values[i] = values_[i];
    return out;
}

void Chart::fromJsonValue(const lx::JsonValue& value)
{
    chartId_ = value["chart_id"].stringD("");
    domainAxis_ = value["domain_axis"].stringD("");
    sampleAxis_ = value["sample_axis"].stringD("");
    domain_.fromJsonValue(value["domain"]);
    const lx::JsonValue& values = value["values"];
    values_.resize(values.size());
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i].fromJsonValue(values[i]);
}

lx::JsonValue Chart::toJsonValue() const
{
    lx::JsonValue out;
    out["chart_id"] = chartId_;
    out["domain_axis"] = domainAxis_;
    out["sample_axis"] = sampleAxis_;
    out["domain"] = domain_.toJsonValue();
    lx::JsonValue& values = out["values"];
    // Sized to the series count so that each series keeps its position when read back.
    values.resize(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) values[i] = values_[i].toJsonValue();
    return out;
}

}  // namespace tfw
