#pragma once

#include "models/common/CorvexModule.h"
#include "models/common/ModelCatalogue.h"

#include <cstdint>
#include <span>

/** One model of the build and the factory of its modules. */
struct CorvexModuleRegistration
{
    Corvex::Model::Value model;
    CorvexModule::Factory factory;
};

/** Every model this build has, in registration order. */
std::span<const CorvexModuleRegistration> getModuleRegistrations();

/** The registry list (CorvexModule::Kind) that takes a model of the
    catalogue category: stompbox, amplifier, cabinet or effect. */
std::int32_t getModuleKind (Corvex::Model::Value model);
