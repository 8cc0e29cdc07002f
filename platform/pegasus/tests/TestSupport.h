// Shared by the object model's tests: how GoogleTest prints the value
// types, and a check for an exception with a given reason.
#ifndef PEGASUS_TESTS_TESTSUPPORT_H
#define PEGASUS_TESTS_TESTSUPPORT_H

#include <Pegasus/Common/CIMValue.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

PEGASUS_NAMESPACE_BEGIN

inline void PrintTo(const String& s, std::ostream* os)
{
    *os << '"' << s << '"';
}

inline void PrintTo(const CIMValue& v, std::ostream* os)
{
    *os << cimTypeToString(v.getType()) << (v.isArray() ? "[]" : "")
        << (v.isNull() ? " null" : " ") << v.toString();
}

inline void PrintTo(const CIMObjectPath& p, std::ostream* os)
{
    *os << p.toString();
}

inline void PrintTo(const CIMDateTime& d, std::ostream* os)
{
    *os << d.toString();
}

PEGASUS_NAMESPACE_END

// Runs f, which must throw E whose message contains reason.
template<class E, class F>
void expectThrowWithReason(F f, const char* reason)
{
    try
    {
        f();
        ADD_FAILURE() << "accepted";
    }
    catch (const E& e)
    {
        std::string message(e.getMessage().getCString());
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

#endif
