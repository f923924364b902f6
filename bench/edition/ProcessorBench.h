#pragma once

#include "processor/VelmoraProcessor.h"

// Sets a parameter by id to a plain value, as a host would.
inline void setParameter (VelmoraProcessor& processor, const char* id, float plainValue)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
