#pragma once

#include <cstdint>

// Follows an incoming MIDI clock: estimates the tick period from a least-squares fit over the
// recent ticks, keeps a phase anchor that predicts the beat at any moment, and makes up for
// ticks that a busy MIDI path dropped. Ticks count from the last start or song position; a beat
// is 24 ticks. Times are milliseconds of one monotonic clock, passed in by the caller.
// Belongs to the audio thread.
class TempoFollower
{
public:
    static constexpr int ticksPerBeat = 24;
    static constexpr int historySize = 384;
    static constexpr int errorSize = 6;

    static constexpr std::uint8_t songPositionStatus = 0xF2;
    static constexpr std::uint8_t tickStatus = 0xF8;
    static constexpr std::uint8_t startStatus = 0xFA;
    static constexpr std::uint8_t continueStatus = 0xFB;
    static constexpr std::uint8_t stopStatus = 0xFC;

    // Applies one clock message (song position in sixteenth notes, used for 0xF2 only).
    void handleClockMessage (std::uint8_t status, int songPosition, double timeMs);

    void reset();
    void onTick (double timeMs);
    double beatAt (double timeMs) const;
    // Milliseconds per tick fitted over the last n history entries; 0 when it cannot be fitted.
    double fitPeriod (int n) const;
    // Mean of the recent phase errors, in ticks.
    double meanOfRecent() const;

    double times[historySize]{};
    std::int64_t ticks[historySize]{};
    int historyCount = 0;
    int historyIndex = 0;

    double errors[errorSize]{};
    int errorCount = 0;
    int errorIndex = 0;

    int suspect = 0;
    int suspectCount = 0;
    double suspectSum = 0.0;
    double suspectFirst = 0.0;
    int lostTicks = 0;

    bool anchored = false;
    bool locked = false;
    bool running = false;
    bool resync = false;
    bool leadPending = false;
    double leadMs = 0.0;

    std::int64_t tickCount = -1;
    double periodMs = 0.0;
    double anchorBeat = 0.0;
    double anchorTime = 0.0;
    double lastTickTime = 0.0;
    double songPositionBeats = 0.0;
    double startBeat = 0.0;
    int startCount = 0;
    int jumpCount = 0;

private:
    void storeError (double e);
    void clearErrors();
};
