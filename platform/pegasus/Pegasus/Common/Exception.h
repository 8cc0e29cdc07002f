// Exception.h - the exception classes of the object model.
//
// Every class here derives from Exception, which carries a message.
// CIMException adds a CIM status code; the provider exceptions of
// Pegasus/Provider/ProviderException.h derive from it.
#ifndef Pegasus_Exception_h
#define Pegasus_Exception_h

#include <Pegasus/Common/CIMStatusCode.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

class Exception
{
public:
    Exception(const String& message);
    Exception(const char* message);
    Exception(const Exception& exception);
    Exception& operator=(const Exception& exception);
    virtual ~Exception();

    virtual const String& getMessage() const;

protected:
    Exception();

    String _message;
};

class IndexOutOfBoundsException : public Exception
{
public:
    IndexOutOfBoundsException();
};

class AlreadyExistsException : public Exception
{
public:
    AlreadyExistsException(const String& message);
};

class InvalidNameException : public Exception
{
public:
    InvalidNameException(const String& name);
};

class InvalidNamespaceNameException : public Exception
{
public:
    InvalidNamespaceNameException(const String& name);
};

class UninitializedObjectException : public Exception
{
public:
    UninitializedObjectException();
};

class TypeMismatchException : public Exception
{
public:
    TypeMismatchException();
    TypeMismatchException(const String& message);
};

class DynamicCastFailedException : public Exception
{
public:
    DynamicCastFailedException();
};

class InvalidDateTimeFormatException : public Exception
{
public:
    InvalidDateTimeFormatException();
    // The offending text and why it was refused.
    InvalidDateTimeFormatException(const String& text, const String& reason);
};

class DateTimeOutOfRangeException : public Exception
{
public:
    DateTimeOutOfRangeException(const String& message);
};

class MalformedObjectNameException : public Exception
{
public:
    MalformedObjectNameException(const String& objectName);
    // The offending text and why it was refused.
    MalformedObjectNameException(const String& objectName, const String& reason);
};

class NullPointerException : public Exception
{
public:
    NullPointerException();
};

// A property the operation needs is missing, e.g. a key property when an
// object path is built.
class NoSuchPropertyException : public Exception
{
public:
    NoSuchPropertyException(const String& propertyName);
};

class CIMException : public Exception
{
public:
    CIMException(CIMStatusCode code = CIM_ERR_SUCCESS, const String& message = String());
    CIMException(const CIMException& cimException);
    CIMException& operator=(const CIMException& cimException);
    ~CIMException() override;

    CIMStatusCode getCode() const;

private:
    CIMStatusCode _code;
};

PEGASUS_NAMESPACE_END

#endif
