// CIMDateTime.h - the CIM datetime type: a time stamp or an interval in the
// fixed 25-character form.
//
//   time stamp  yyyymmddhhmmss.mmmmmmsutc   s is '+' or '-', utc the offset
//                                            from UTC in minutes
//   interval    ddddddddhhmmss.mmmmmm:000
//
// Fields that are not significant may be written as '*', whole fields from
// the least significant one upwards (single digits within the
// microseconds); the offset never. A default-constructed value is the zero
// interval 00000000000000.000000:000 (the cleared value).
#ifndef Pegasus_CIMDateTime_h
#define Pegasus_CIMDateTime_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

class CIMDateTime
{
public:
    // Marks a field as not significant in the constructors from fields.
    static const Uint32 WILDCARD;

    CIMDateTime();
    // Throws InvalidDateTimeFormatException unless str is a valid time
    // stamp or interval.
    CIMDateTime(const String& str);
    // A time stamp usec microseconds after 0000-01-01 00:00:00 at UTC
    // offset +000, or an interval of usec microseconds. Throws
    // DateTimeOutOfRangeException when the value does not fit the form.
    CIMDateTime(Uint64 usec, Boolean isInterval);
    // A time stamp from its fields; DateTimeOutOfRangeException on a field
    // out of range. numSignificantMicrosecondDigits (0..6) of microseconds
    // are kept, the rest are wildcards.
    CIMDateTime(Uint32 year, Uint32 month, Uint32 day, Uint32 hours, Uint32 minutes,
                Uint32 seconds, Uint32 microseconds, Uint32 numSignificantMicrosecondDigits,
                Sint32 utcOffset);
    // An interval from its fields.
    CIMDateTime(Uint32 days, Uint32 hours, Uint32 minutes, Uint32 seconds,
                Uint32 microseconds, Uint32 numSignificantMicrosecondDigits);

    String toString() const;
    // Same checks as the constructor; on failure the value is unchanged.
    void set(const String& str);
    void setTimeStamp(Uint32 year, Uint32 month, Uint32 day, Uint32 hours, Uint32 minutes,
                      Uint32 seconds, Uint32 microseconds,
                      Uint32 numSignificantMicrosecondDigits, Sint32 utcOffset);
    void setInterval(Uint32 days, Uint32 hours, Uint32 minutes, Uint32 seconds,
                     Uint32 microseconds, Uint32 numSignificantMicrosecondDigits);
    // Back to the zero interval.
    void clear();

    // The local time now, with the current offset from UTC.
    static CIMDateTime getCurrentDateTime();

    // finishTime - startTime in microseconds. Time stamps are compared as
    // instants, each moved to UTC with its own offset. Throws
    // InvalidDateTimeFormatException when one is a time stamp and the other
    // an interval; wildcard fields count as zero.
    static Sint64 getDifference(CIMDateTime startTime, CIMDateTime finishTime);

    Boolean isInterval() const;
    Boolean isTimeStamp() const;
    // The offset from UTC in minutes (0 for intervals).
    Sint32 getUtcOffSet() const;

    // Same instant (or same length); TypeMismatchException when one is a
    // time stamp and the other an interval.
    Boolean equal(const CIMDateTime& x) const;

    // Microseconds since 0000-01-01 00:00:00 UTC, or the interval's length.
    // Throws DateTimeOutOfRangeException for a time stamp before that.
    Uint64 toMicroSeconds() const;

    // Comparisons of instants or lengths; TypeMismatchException when one is
    // a time stamp and the other an interval.
    Boolean operator<(const CIMDateTime& x) const;
    Boolean operator<=(const CIMDateTime& x) const;
    Boolean operator>(const CIMDateTime& x) const;
    Boolean operator>=(const CIMDateTime& x) const;
    Boolean operator!=(const CIMDateTime& x) const;

private:
    Sint64 _compareKey(const CIMDateTime& x) const;

    // The 25 characters and a NUL.
    char _text[26];
};

// True when both are time stamps of the same instant or intervals of the
// same length; false otherwise (never throws).
Boolean operator==(const CIMDateTime& x, const CIMDateTime& y);

PEGASUS_NAMESPACE_END

#endif
