// The host's simulation variables, by numeric id, as the gauges read them.
#pragma once

#include <cstdint>
#include <map>

class HostVariables {
public:
    // 0 for a variable never set, as a simulator reads an idle system.
    double Get(uint32_t id) const {
        auto it = values_.find(id);
        return it == values_.end() ? 0.0 : it->second;
    }
    void Set(uint32_t id, double value) { values_[id] = value; }
    const std::map<uint32_t, double>& all() const { return values_; }

private:
    std::map<uint32_t, double> values_;
};
