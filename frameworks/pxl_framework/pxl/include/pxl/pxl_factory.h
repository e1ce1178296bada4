#pragma once

#include <map>
#include <string>

#include "pxl/pxl_object.h"

namespace PXL {

class Actor;
class Node;

// The base of every maker of scene objects kept in a scene handler's factory map.
class FactoryBase {
public:
    FactoryBase() = default;
    virtual ~FactoryBase() = default;
    FactoryBase(const FactoryBase&) = delete;
    FactoryBase& operator=(const FactoryBase&) = delete;

    // A new scene object. A node made with a parent belongs to that parent (Node); any
    // other result belongs to the caller.
    virtual Object* Create(const std::string& name, Node* parent, Actor* owner) = 0;
};

// Factories by object type; the map does not own them.
using FactoryMap = std::map<ObjectType, FactoryBase*>;

// Replaces the entry of type (the factory it held is not deleted).
void RegisterFactory(FactoryMap& factories, FactoryBase* factory, ObjectType type);
// The factory of type, or null.
FactoryBase* FindFactory(const FactoryMap& factories, ObjectType type);

}  // namespace PXL
