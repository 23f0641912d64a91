#pragma once

#include "LYToolLibGlobal.h"

#include <QtGlobal>

namespace Rara {

// The processor's identification instruction and time-stamp counter, where
// the processor has them. Tests derive a fake with fixed registers.
class LYTOOLLIB_EXPORT LYProcessorId
{
public:
    virtual ~LYProcessorId();

    // Fills regs with EAX, EBX, ECX, EDX of `leaf`; false (regs zeroed) when
    // the processor has no such leaf or no such instruction.
    virtual bool query(quint32 leaf, quint32 regs[4]) const;
    // The time-stamp counter; 0 where there is none.
    virtual quint64 timeStamp() const;
    virtual void sleepMs(int ms) const;
};

} // namespace Rara
