/*
 * Keeps the one Environment of the process, which owns a Context for each CUDA device and the list
 * of memory objects. The constructor loads the CUDA library if needed and adds the contexts, but
 * their driver contexts appear only with createContexts. After that a device is picked with
 * setCurrentDevice, and releaseContexts takes everything down in dependency order.
 */
#include "qb/cu/environment.h"

#include "lx/log.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/memory.h"
#include "qb/resources.h"

namespace qb {
namespace cu {

namespace {

// Deletes an environment still alive at static destruction.
std::unique_ptr<Environment>& theEnvironment()
{
    static std::unique_ptr<Environment> environment;
    return environment;
}

}  // namespace

Environment* Environment::instance()
{
    std::unique_ptr<Environment>& environment = theEnvironment();
    // If the constructor throws, the pointer stays null and the next call starts over.
    if (!environment) environment.reset(new Environment());
    return environment.get();
}

void Environment::release() { theEnvironment().reset(); }

bool Environment::exists() { return theEnvironment() != nullptr; }

Environment::Environment()
{
    if (!cudawIsLoaded()) {
        if (cudawInit(nullptr, nullptr) != 0)
            throw qb::Exception("[cu::Environment] Cannot initialize cudaw.", __FILE__, __LINE__);
        QB_CU_CHECK(cudaw::cuInit(0));
    }
    int count = 0;
    QB_CU_CHECK(cudaw::cuDeviceGetCount(&count));
    // Contexts are added in device order, so here a context's index equals its device ordinal.
    for (int i = 0; i < count; ++i) addContext(static_cast<std::uint32_t>(i), 0);
}

Environment::~Environment() = default;

void Environment::createContexts()
{
    if (contextsCreated_) return;
    for (const std::unique_ptr<Context>& context : contexts_) context->create();
    contextsCreated_ = true;
}

void Environment::releaseContexts()
{
    // Buffers and images release driver handles in their destructors, so they must go before the
    // contexts those handles belong to.
    memoryObjects_.reset();
    for (std::size_t i = 0; i < contexts_.size(); ++i) {
        try {
            // The Context destructor synchronizes the current context, so each one is made current
            // first. A failure here is logged and the remaining contexts are still released.
            setCurrentDevice(static_cast<std::int32_t>(i));
        } catch (const CUException& e) {
            lx::log::logf(lx::log::kWarning, "[cu::Environment] releasing context %s: %s", i, e.what());
        }
        contexts_[i].reset();
    }
    contexts_.clear();
    contextsCreated_ = false;
}

MemoryObjectList* Environment::memoryObjects()
{
    if (!memoryObjects_) memoryObjects_ = std::make_unique<MemoryObjectList>();
    return memoryObjects_.get();
}

Context* Environment::addContext(std::uint32_t ordinal, std::int32_t flags)
{
    contexts_.push_back(std::make_unique<Context>(ordinal, flags));
    return contexts_.back().get();
}

Context* Environment::currentContext()
{
    if (currentIndex_ < 0 || static_cast<std::size_t>(currentIndex_) >= contexts_.size()) return nullptr;
    Context* context = contexts_[static_cast<std::size_t>(currentIndex_)].get();
    // Makes the context current on first use, in case setCurrentDevice was never called for it.
    if (!context->madeCurrent) context->makeCurrent();
    return context;
}

void Environment::setCurrentDevice(std::int32_t index)
{
    // An index without a context is ignored, and the current device stays as it was.
    if (index < 0 || static_cast<std::size_t>(index) >= contexts_.size()) return;
    currentIndex_ = index;
    contexts_[static_cast<std::size_t>(index)]->makeCurrent();
}

const std::string& Environment::readPath() { return Resources::instance().readPath(); }

const std::string& Environment::writePath() { return Resources::instance().writePath(); }

}  // namespace cu
}  // namespace qb
