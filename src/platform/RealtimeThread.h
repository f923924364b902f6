#pragma once

// Stand-ins for the Windows multimedia-scheduler registration and Sleep(0) used by the
// audio-side worker threads.
namespace velmora::platform
{
// Asks the OS to schedule the calling thread as real-time (SCHED_FIFO). Returns false when the
// OS refuses (no privilege or no rtprio limit); the thread then keeps the priority it has.
bool requestRealtimeScheduling();

// Gives up the rest of the calling thread's time slice.
void yieldProcessor();

// Tells the processor that the calling thread is in a spin-wait loop (saves power and frees the
// core's shared resources for its sibling thread).
void spinPause();
} // namespace velmora::platform
