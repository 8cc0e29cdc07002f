// CimXmlDecoder.cpp - envelope, headers and parameters of a CIM-XML
// request.
#include "CimXmlDecoder.h"

#include "Utf8.h"

#include <Pegasus/Common/Exception.h>

#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

PEGASUS_USING_PEGASUS;

namespace cimserver
{

namespace
{
const char* nameOf(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

bool is(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(nameOf(node), name) == 0;
}

[[noreturn]] void notValid(const std::string& reason)
{
    throw HttpError(400, "request-not-valid", "invalid CIM-XML request: " + reason);
}

// The child elements of node; white space, comments and processing
// instructions are skipped, other text makes the request invalid.
std::vector<const xmlNode*> elements(const xmlNode* node)
{
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = node->children; c; c = c->next)
    {
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(c);
        else if (c->type == XML_TEXT_NODE)
        {
            for (const xmlChar* t = c->content; t && *t; t++)
            {
                if (*t != ' ' && *t != '\t' && *t != '\r' && *t != '\n')
                    notValid(std::string("unexpected text in <") + nameOf(node) + ">");
            }
        }
        else if (c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE)
            notValid(std::string("unexpected content in <") + nameOf(node) + ">");
    }
    return out;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string requiredAttribute(const xmlNode* node, const char* name)
{
    std::optional<std::string> value = attribute(node, name);
    if (!value)
        notValid(std::string("<") + nameOf(node) + "> has no " + name + " attribute");
    return *value;
}

// "2.0", "2.3"...: the major version is the part before the first dot.
bool majorVersionIs(const std::string& version, const char* major)
{
    size_t n = std::strlen(major);
    return version.compare(0, n, major) == 0 && (version.size() == n || version[n] == '.');
}

// Runs f; an XmlException of the reader becomes request-not-valid.
template<class F>
auto readElement(F f) -> decltype(f())
{
    try
    {
        return f();
    }
    catch (const XmlException& e)
    {
        notValid(utf8(e.getMessage()));
    }
}

[[noreturn]] void invalidParameter(const std::string& message)
{
    throw CIMException(CIM_ERR_INVALID_PARAMETER, pegString(message));
}

//
// Intrinsic operations and their parameters
//

enum Param : unsigned
{
    kClassName = 1u << 0,
    kInstanceName = 1u << 1,
    kNewInstance = 1u << 2,
    kModifiedInstance = 1u << 3,
    kQualifierName = 1u << 4,
    kLocalOnly = 1u << 5,
    kDeepInheritance = 1u << 6,
    kIncludeQualifiers = 1u << 7,
    kIncludeClassOrigin = 1u << 8,
    kPropertyList = 1u << 9,
};

// Parameter names, in the order of the Param bits.
constexpr const char* kParamNames[] = {
    "ClassName", "InstanceName",    "NewInstance",       "ModifiedInstance",   "QualifierName",
    "LocalOnly", "DeepInheritance", "IncludeQualifiers", "IncludeClassOrigin", "PropertyList"};
static_assert(1u << (std::size(kParamNames) - 1) == kPropertyList, "one name per Param bit");

struct IntrinsicRule
{
    const char* name;
    Operation operation;
    unsigned allowed;
    unsigned required;
    // Defaults of the boolean parameters (DSP0200).
    bool localOnly;
    bool deepInheritance;
    bool includeQualifiers;
};

constexpr IntrinsicRule kIntrinsics[] = {
    {"GetClass", Operation::GetClass,
     kClassName | kLocalOnly | kIncludeQualifiers | kIncludeClassOrigin | kPropertyList, kClassName,
     true, false, true},
    {"EnumerateClasses", Operation::EnumerateClasses,
     kClassName | kDeepInheritance | kLocalOnly | kIncludeQualifiers | kIncludeClassOrigin, 0, true,
     false, true},
    {"EnumerateClassNames", Operation::EnumerateClassNames, kClassName | kDeepInheritance, 0, true,
     false, true},
    {"GetInstance", Operation::GetInstance,
     kInstanceName | kLocalOnly | kIncludeQualifiers | kIncludeClassOrigin | kPropertyList,
     kInstanceName, true, false, false},
    {"EnumerateInstances", Operation::EnumerateInstances,
     kClassName | kLocalOnly | kDeepInheritance | kIncludeQualifiers | kIncludeClassOrigin |
         kPropertyList,
     kClassName, true, true, false},
    {"EnumerateInstanceNames", Operation::EnumerateInstanceNames, kClassName, kClassName, true,
     false, false},
    {"CreateInstance", Operation::CreateInstance, kNewInstance, kNewInstance, true, false, false},
    {"ModifyInstance", Operation::ModifyInstance,
     kModifiedInstance | kIncludeQualifiers | kPropertyList, kModifiedInstance, true, false, true},
    {"DeleteInstance", Operation::DeleteInstance, kInstanceName, kInstanceName, true, false, false},
    {"GetQualifier", Operation::GetQualifier, kQualifierName, kQualifierName, true, false, false},
    {"EnumerateQualifiers", Operation::EnumerateQualifiers, 0, 0, true, false, false},
};
// Every operation but the extrinsic method call has its rule.
static_assert(std::size(kIntrinsics) == kOperationCount - 1, "one rule per intrinsic Operation");

const IntrinsicRule* findIntrinsic(const std::string& name)
{
    for (const IntrinsicRule& rule : kIntrinsics)
    {
        if (strcasecmp(rule.name, name.c_str()) == 0)
            return &rule;
    }
    return nullptr;
}

Param findParam(const std::string& name)
{
    for (size_t i = 0; i < std::size(kParamNames); i++)
    {
        if (strcasecmp(kParamNames[i], name.c_str()) == 0)
            return Param(1u << i);
    }
    return Param(0);
}

// The value element of an IPARAMVALUE, or null for a NULL value.
const xmlNode* paramValue(const xmlNode* node, const char* paramName)
{
    std::vector<const xmlNode*> c = elements(node);
    if (c.size() > 1)
        notValid(std::string("parameter ") + paramName + " has more than one value");
    return c.empty() ? nullptr : c[0];
}

bool booleanParam(const xmlNode* value, const char* paramName, bool defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    if (!is(value, "VALUE"))
        notValid(std::string("parameter ") + paramName + " must be a boolean VALUE");
    Boolean b = false;
    readElement([&] { return XmlReader::getValueElement(value, CIMTYPE_BOOLEAN); }).get(b);
    return b;
}

CIMPropertyList propertyListParam(const xmlNode* value)
{
    if (value == nullptr)
        return CIMPropertyList();
    if (!is(value, "VALUE.ARRAY"))
        notValid("parameter PropertyList must be a VALUE.ARRAY");
    Array<String> names;
    readElement([&] { return XmlReader::getValueArrayElement(value, CIMTYPE_STRING); }).get(names);
    Array<CIMName> list;
    for (Uint32 i = 0; i < names.size(); i++)
    {
        if (!CIMName::legal(names[i]))
            invalidParameter("PropertyList: \"" + utf8(names[i]) + "\" is not a property name");
        list.append(CIMName(names[i]));
    }
    return CIMPropertyList(list);
}

// Headers are compared with what the body says. A namespace in CIMObject
// may carry a leading '/'.
bool sameNamespace(const std::string& header, const CIMNamespaceName& nameSpace)
{
    std::string text = header;
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    return strcasecmp(text.c_str(), utf8(nameSpace.getString()).c_str()) == 0;
}

[[noreturn]] void headerMismatch(const std::string& message)
{
    throw HttpError(400, "header-mismatch", message);
}
}  // namespace

CimXmlDecoder::CimXmlDecoder(const std::string& body, const CimHeaders& headers)
{
    try
    {
        _document = std::make_unique<XmlDocument>(
            body, XmlDocument::Limits{kMaxDepth, kMaxElements});
    }
    catch (const XmlLimitExceeded& e)
    {
        notValid(utf8(e.getReason()));
    }
    catch (const XmlException& e)
    {
        std::string message = utf8(e.getMessage());
        if (message.find("DOCTYPE") != std::string::npos)
            notValid(utf8(e.getReason()));
        throw HttpError(400, "request-not-well-formed",
                        "request is not well-formed XML: " + message);
    }
    const xmlNode* cim = _document->getRootElement();

    if (!is(cim, "CIM"))
        notValid("the root element must be <CIM>");
    std::string cimVersion = requiredAttribute(cim, "CIMVERSION");
    std::string dtdVersion = requiredAttribute(cim, "DTDVERSION");
    if (!majorVersionIs(cimVersion, "2"))
        throw HttpError(501, "unsupported-cim-version",
                        "CIMVERSION " + cimVersion + " is not supported (2.x is)");
    if (!majorVersionIs(dtdVersion, "2"))
        throw HttpError(501, "unsupported-dtd-version",
                        "DTDVERSION " + dtdVersion + " is not supported (2.x is)");

    std::vector<const xmlNode*> c = elements(cim);
    if (c.size() != 1 || !is(c[0], "MESSAGE"))
        notValid("<CIM> must hold one <MESSAGE>");
    const xmlNode* message = c[0];
    _messageId = requiredAttribute(message, "ID");
    std::string protocolVersion = requiredAttribute(message, "PROTOCOLVERSION");
    if (!majorVersionIs(protocolVersion, "1"))
        throw HttpError(501, "unsupported-protocol-version",
                        "PROTOCOLVERSION " + protocolVersion + " is not supported (1.x is)");

    c = elements(message);
    if (c.size() == 1 && is(c[0], "MULTIREQ"))
        throw HttpError(501, "multiple-requests-unsupported",
                        "multiple requests in one message are not supported");
    if (c.size() != 1 || !is(c[0], "SIMPLEREQ"))
        notValid("<MESSAGE> must hold one <SIMPLEREQ>");

    // SIMPLEREQ: CORRELATOR*, then the call.
    for (const xmlNode* e : elements(c[0]))
    {
        if (is(e, "CORRELATOR"))
            continue;
        if (_call || !(is(e, "IMETHODCALL") || is(e, "METHODCALL")))
            notValid("<SIMPLEREQ> must hold one <IMETHODCALL> or <METHODCALL>");
        _call = e;
    }
    if (!_call)
        notValid("<SIMPLEREQ> must hold one <IMETHODCALL> or <METHODCALL>");
    _intrinsic = is(_call, "IMETHODCALL");
    _methodName = requiredAttribute(_call, "NAME");

    std::vector<const xmlNode*> parts = elements(_call);
    if (_intrinsic)
    {
        if (parts.empty() || !is(parts[0], "LOCALNAMESPACEPATH"))
            notValid("<IMETHODCALL> must begin with <LOCALNAMESPACEPATH>");
        _nameSpace = readElement([&] { return XmlReader::getLocalNameSpacePathElement(parts[0]); });
    }
    else
    {
        if (parts.empty() || !(is(parts[0], "LOCALINSTANCEPATH") || is(parts[0], "LOCALCLASSPATH")))
            notValid("<METHODCALL> must begin with <LOCALINSTANCEPATH> or <LOCALCLASSPATH>");
        _target = readElement([&] {
            return is(parts[0], "LOCALCLASSPATH")
                       ? XmlReader::getLocalClassPathElement(parts[0])
                       : XmlReader::getLocalInstancePathElement(parts[0]);
        });
        _nameSpace = _target.getNameSpace();
        _target.setNameSpace(CIMNamespaceName());
        _target.setHost(String());
    }
    checkHeaders(headers);
}

CimXmlDecoder::~CimXmlDecoder() = default;

bool CimXmlDecoder::percentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); i++)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isxdigit((unsigned char)text[i + 1]) ||
            !isxdigit((unsigned char)text[i + 2]))
            return false;
        out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

void CimXmlDecoder::checkHeaders(const CimHeaders& headers) const
{
    if (!headers.cimMethod)
        headerMismatch("the CIMMethod header is missing");
    std::string method;
    if (!percentDecode(*headers.cimMethod, method) ||
        strcasecmp(method.c_str(), _methodName.c_str()) != 0)
        headerMismatch("the CIMMethod header does not name the method of the request");

    if (!headers.cimObject)
        headerMismatch("the CIMObject header is missing");
    std::string object;
    if (!percentDecode(*headers.cimObject, object))
        headerMismatch("the CIMObject header is not correctly %-escaped");
    if (_intrinsic)
    {
        if (!sameNamespace(object, _nameSpace))
            headerMismatch("the CIMObject header does not name the namespace of the request");
        return;
    }
    // namespace:ClassName[.keys]: the namespace and the class must match;
    // the keys may be spelled differently.
    size_t colon = object.find(':');
    size_t dot = object.find('.', colon == std::string::npos ? 0 : colon);
    std::string ns = colon == std::string::npos ? std::string() : object.substr(0, colon);
    size_t classStart = colon == std::string::npos ? 0 : colon + 1;
    std::string className =
        object.substr(classStart, dot == std::string::npos ? std::string::npos : dot - classStart);
    if (!sameNamespace(ns, _nameSpace) ||
        strcasecmp(className.c_str(), utf8(_target.getClassName().getString()).c_str()) != 0)
        headerMismatch("the CIMObject header does not name the object of the request");
}

OperationRequest CimXmlDecoder::decodeOperation() const
{
    return _intrinsic ? decodeIntrinsic() : decodeExtrinsic();
}

OperationRequest CimXmlDecoder::decodeIntrinsic() const
{
    const IntrinsicRule* rule = findIntrinsic(_methodName);
    if (rule == nullptr)
        throw CIMException(CIM_ERR_NOT_SUPPORTED,
                           pegString("operation " + _methodName + " is not supported"));
    OperationRequest r;
    r.operation = rule->operation;
    r.methodName = CIMName(rule->name);
    r.nameSpace = _nameSpace;
    r.localOnly = rule->localOnly;
    r.deepInheritance = rule->deepInheritance;
    r.includeQualifiers = rule->includeQualifiers;

    unsigned seen = 0;
    std::vector<const xmlNode*> parts = elements(_call);
    for (size_t i = 1; i < parts.size(); i++)
    {
        const xmlNode* p = parts[i];
        if (!is(p, "IPARAMVALUE"))
            notValid(std::string("unexpected <") + nameOf(p) + "> in <IMETHODCALL>");
        std::string name = requiredAttribute(p, "NAME");
        Param param = findParam(name);
        if ((param & rule->allowed) == 0)
            invalidParameter(_methodName + " has no parameter " + name);
        if (seen & param)
            invalidParameter("parameter " + name + " is given twice");
        seen |= param;
        const char* canonical = kParamNames[__builtin_ctz(param)];
        const xmlNode* v = paramValue(p, canonical);
        // A parameter of one element kind, read by read; NULL keeps out.
        auto readInto = [&](auto& out, const char* element, auto read) {
            if (v == nullptr)
                return;
            if (!is(v, element))
                notValid(std::string("parameter ") + canonical + " must be a <" + element + ">");
            out = readElement([&] { return read(v); });
        };
        switch (param)
        {
        case kClassName:
            readInto(r.className, "CLASSNAME", XmlReader::getClassNameElement);
            break;
        case kInstanceName:
            readInto(r.objectName, "INSTANCENAME", XmlReader::getInstanceNameElement);
            break;
        case kNewInstance:
            readInto(r.instance, "INSTANCE", XmlReader::getInstanceElement);
            break;
        case kModifiedInstance:
            readInto(r.instance, "VALUE.NAMEDINSTANCE", XmlReader::getValueNamedInstanceElement);
            break;
        case kQualifierName:
        {
            CIMValue value(CIMTYPE_STRING, false);  // NULL unless given
            readInto(value, "VALUE", [](const xmlNode* n) {
                return XmlReader::getValueElement(n, CIMTYPE_STRING);
            });
            if (value.isNull())
                break;
            String text;
            value.get(text);
            if (!CIMName::legal(text))
                invalidParameter("QualifierName is not a qualifier name");
            r.qualifierName = CIMName(text);
            break;
        }
        case kLocalOnly:
            r.localOnly = booleanParam(v, canonical, rule->localOnly);
            break;
        case kDeepInheritance:
            r.deepInheritance = booleanParam(v, canonical, rule->deepInheritance);
            break;
        case kIncludeQualifiers:
            r.includeQualifiers = booleanParam(v, canonical, rule->includeQualifiers);
            break;
        case kIncludeClassOrigin:
            r.includeClassOrigin = booleanParam(v, canonical, false);
            break;
        case kPropertyList:
            r.propertyList = propertyListParam(v);
            break;
        }
    }

    // A required parameter must be present and not NULL.
    bool present[] = {!r.className.isNull(), !r.objectName.getClassName().isNull(),
                      !r.instance.isUninitialized(), !r.instance.isUninitialized(),
                      !r.qualifierName.isNull()};
    for (size_t bit = 0; bit < std::size(present); bit++)
    {
        if ((rule->required & (1u << bit)) && !present[bit])
            invalidParameter(_methodName + " needs the parameter " + kParamNames[bit]);
    }
    return r;
}

OperationRequest CimXmlDecoder::decodeExtrinsic() const
{
    OperationRequest r;
    r.operation = Operation::InvokeMethod;
    if (!CIMName::legal(pegString(_methodName)))
        notValid("\"" + _methodName + "\" is not a method name");
    r.methodName = CIMName(pegString(_methodName));
    r.nameSpace = _nameSpace;
    r.objectName = _target;
    std::vector<const xmlNode*> parts = elements(_call);
    for (size_t i = 1; i < parts.size(); i++)
    {
        if (!is(parts[i], "PARAMVALUE"))
            notValid(std::string("unexpected <") + nameOf(parts[i]) + "> in <METHODCALL>");
        CIMParamValue value =
            readElement([&] { return XmlReader::getParamValueElement(parts[i]); });
        for (Uint32 k = 0; k < r.inParameters.size(); k++)
        {
            if (String::equalNoCase(r.inParameters[k].getParameterName(), value.getParameterName()))
                invalidParameter("parameter " + utf8(value.getParameterName()) + " is given twice");
        }
        r.inParameters.append(value);
    }
    return r;
}

}  // namespace cimserver
