#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace qb {

// An owning list of device objects in creation order; deleting the list deletes each object
// once, in that order.
template <typename Base>
class ObjectList {
public:
    ObjectList() = default;
    ~ObjectList()
    {
        for (auto& object : objects_) object.reset();
    }
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Takes ownership; returns the object.
    template <typename T>
    T* add(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }
    // Deletes and removes the object when the list holds it; otherwise nothing happens.
    void destroy(Base* object)
    {
        auto found = std::find_if(objects_.begin(), objects_.end(), [&](const auto& o) { return o.get() == object; });
        if (found != objects_.end()) objects_.erase(found);
    }
    bool contains(const Base* object) const
    {
        return std::any_of(objects_.begin(), objects_.end(), [&](const auto& o) { return o.get() == object; });
    }
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<std::unique_ptr<Base>> objects_;
};

}  // namespace qb
