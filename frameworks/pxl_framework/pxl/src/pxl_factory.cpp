/*
 * Maps object types to factory pointers; registering a type again replaces the pointer without
 * deleting the old factory.
 */
#include "pxl/pxl_factory.h"

namespace PXL {

void RegisterFactory(FactoryMap& factories, FactoryBase* factory, ObjectType type)
{
    factories.erase(type);
    factories[type] = factory;
}

FactoryBase* FindFactory(const FactoryMap& factories, ObjectType type)
{
    const auto it = factories.find(type);
    return it == factories.end() ? nullptr : it->second;
}

}  // namespace PXL
