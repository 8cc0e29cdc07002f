// SensorState.cpp - thresholds, alarms and hysteresis.
#include "SensorState.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace hwmonfs
{
namespace
{
constexpr SensorState kStates[] = {
    SensorState::LowerNonCritical, SensorState::UpperNonCritical, SensorState::LowerCritical,
    SensorState::UpperCritical,    SensorState::LowerFatal,       SensorState::UpperFatal};
static_assert(std::size(kStates) == kThresholdCount, "one state per Threshold");

// The thresholds of one side, most severe first.
constexpr Threshold kUpper[] = {Threshold::UpperFatal, Threshold::UpperCritical,
                                Threshold::UpperNonCritical};
constexpr Threshold kLower[] = {Threshold::LowerFatal, Threshold::LowerCritical,
                                Threshold::LowerNonCritical};

const std::optional<long long>& limit(const Sensor& sensor, Threshold t)
{
    return sensor.thresholds[static_cast<size_t>(t)];
}

bool crossed(long long value, Threshold t, long long limitValue)
{
    return isUpper(t) ? value > limitValue : value < limitValue;
}

SensorState moreSevere(SensorState a, SensorState b)
{
    return severity(b) > severity(a) ? b : a;
}

bool isUpperState(SensorState state)
{
    std::optional<Threshold> t = thresholdOf(state);
    return t && isUpper(*t);
}

// The most severe threshold of `side` that holds: crossed, or, with
// `from` given, not yet released since that state.
SensorState holdingState(const Sensor& sensor, const Threshold (&side)[3], long long value,
                         std::optional<SensorState> from)
{
    for (Threshold t : side)
    {
        const std::optional<long long>& l = limit(sensor, t);
        if (!l)
            continue;
        if (crossed(value, t, *l))
            return stateOf(t);
        if (from && severity(*from) >= severity(stateOf(t)))
        {
            long long release = releasePoint(sensor, t);
            if (isUpper(t) ? value >= release : value <= release)
                return stateOf(t);
        }
    }
    return SensorState::Normal;
}
}  // namespace

const char* stateName(SensorState state)
{
    switch (state)
    {
    case SensorState::Unknown:
        return "Unknown";
    case SensorState::Normal:
        return "Normal";
    case SensorState::LowerNonCritical:
        return "Lower Non-Critical";
    case SensorState::UpperNonCritical:
        return "Upper Non-Critical";
    case SensorState::LowerCritical:
        return "Lower Critical";
    case SensorState::UpperCritical:
        return "Upper Critical";
    case SensorState::LowerFatal:
        return "Lower Fatal";
    case SensorState::UpperFatal:
        return "Upper Fatal";
    }
    return "Unknown";
}

int severity(SensorState state)
{
    switch (state)
    {
    case SensorState::Unknown:
        return -1;
    case SensorState::Normal:
        return 0;
    case SensorState::LowerNonCritical:
    case SensorState::UpperNonCritical:
        return 1;
    case SensorState::LowerCritical:
    case SensorState::UpperCritical:
        return 2;
    case SensorState::LowerFatal:
    case SensorState::UpperFatal:
        return 3;
    }
    return -1;
}

SensorState stateOf(Threshold threshold)
{
    return kStates[static_cast<size_t>(threshold)];
}

std::optional<Threshold> thresholdOf(SensorState state)
{
    for (size_t i = 0; i < kThresholdCount; i++)
        if (kStates[i] == state)
            return static_cast<Threshold>(i);
    return std::nullopt;
}

SensorState readingState(const Sensor& sensor)
{
    if (!sensor.value)
        return SensorState::Unknown;
    return moreSevere(holdingState(sensor, kUpper, *sensor.value, std::nullopt),
                      holdingState(sensor, kLower, *sensor.value, std::nullopt));
}

std::optional<SensorState> alarmState(const Sensor& sensor)
{
    if (!sensor.hasAlarmFiles())
        return std::nullopt;
    SensorState state = SensorState::Normal;
    for (size_t i = 0; i < kThresholdCount; i++)
        if (sensor.alarms[i].value_or(false))
            state = moreSevere(state, kStates[i]);
    if (state == SensorState::Normal && sensor.alarm.value_or(false))
    {
        // A plain alarm names no limit: the reading's side if it is past
        // one, else the side a fan (too slow) or the reading leans to.
        SensorState reading = readingState(sensor);
        if (severity(reading) > 0)
            return reading;
        const std::optional<long long>& low = limit(sensor, Threshold::LowerNonCritical);
        const std::optional<long long>& high = limit(sensor, Threshold::UpperNonCritical);
        bool lower = sensor.kind == SensorKind::Fan ||
                     (low && high && sensor.value && *sensor.value - *low < *high - *sensor.value) ||
                     (low && !high);
        return lower ? SensorState::LowerNonCritical : SensorState::UpperNonCritical;
    }
    return state;
}

SensorState currentState(const Sensor& sensor)
{
    if (sensor.fault || !sensor.value)
        return SensorState::Unknown;
    // A chip with a plain alarm judges all its limits itself.
    if (sensor.alarm)
        return *alarmState(sensor);
    // Otherwise each limit by its own alarm file, or by the reading.
    SensorState state = SensorState::Normal;
    for (size_t i = 0; i < kThresholdCount; i++)
    {
        const Threshold t = static_cast<Threshold>(i);
        const std::optional<long long>& l = limit(sensor, t);
        bool isCrossed = sensor.alarms[i] ? *sensor.alarms[i] : l && crossed(*sensor.value, t, *l);
        if (isCrossed)
            state = moreSevere(state, kStates[i]);
    }
    return state;
}

long long hysteresisMargin(const Sensor& sensor, Threshold threshold)
{
    std::optional<long long> lowest, highest;
    for (size_t i = 0; i < kThresholdCount; i++)
    {
        const std::optional<long long>& l = sensor.thresholds[i];
        if (!l)
            continue;
        if (isUpper(static_cast<Threshold>(i)))
            highest = highest ? std::max(*highest, *l) : *l;
        else
            lowest = lowest ? std::min(*lowest, *l) : *l;
    }
    long long range = lowest && highest && *highest > *lowest
                          ? *highest - *lowest
                          : std::llabs(limit(sensor, threshold).value_or(0));
    return std::max(1LL, range / 50);
}

long long releasePoint(const Sensor& sensor, Threshold threshold)
{
    long long l = limit(sensor, threshold).value_or(0);
    const std::optional<long long>& hyst = sensor.hysteresis[static_cast<size_t>(threshold)];
    if (isUpper(threshold))
        return hyst ? std::min(*hyst, l) : l - hysteresisMargin(sensor, threshold);
    return hyst ? std::max(*hyst, l) : l + hysteresisMargin(sensor, threshold);
}

SensorState nextState(SensorState previous, const Sensor& sensor)
{
    if (!sensor.value)
        return previous;
    const long long value = *sensor.value;
    const bool wasUpper = isUpperState(previous);
    const bool wasLower = severity(previous) > 0 && !wasUpper;
    SensorState upper = holdingState(sensor, kUpper, value,
                                     wasUpper ? std::optional<SensorState>(previous) : std::nullopt);
    SensorState lower = holdingState(sensor, kLower, value,
                                     wasLower ? std::optional<SensorState>(previous) : std::nullopt);
    return moreSevere(upper, lower);
}
}  // namespace hwmonfs
