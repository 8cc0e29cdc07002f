// MofParser.cpp - parsing the MOF declarations of one file.
//
// Grammar (DSP0004, the parts this compiler takes):
//
//   mof         = *( pragma / [qualifiers] classDecl / [qualifiers] instanceDecl
//                  / qualifierDecl )
//   pragma      = "#pragma" name "(" string ")"
//   classDecl   = CLASS name [AS alias] [":" superclass] "{" *feature "}" ";"
//   feature     = [qualifiers] type name [array] ["=" value] ";"           property
//               / [qualifiers] class REF name ["=" value] ";"             reference
//               / [qualifiers] type name "(" [param *("," param)] ")" ";"  method
//   param       = [qualifiers] (type / class REF) name [array]
//   instanceDecl= INSTANCE OF class [AS alias] "{" *([qualifiers] name "=" value ";") "}" ";"
//   qualifierDecl = QUALIFIER name ":" type [array] ["=" value]
//                   "," SCOPE "(" element *("," element) ")"
//                   ["," FLAVOR "(" flavor *("," flavor) ")"] ";"
//   qualifiers  = "[" qualifier *("," qualifier) "]"
//   qualifier   = name [ "(" value ")" / array-value ] [":" flavor *flavor]
//   array       = "[" [integer] "]"
//   value       = integer / real / string *string / char / TRUE / FALSE / NULL
//               / alias / "{" [value *("," value)] "}"
#include <Pegasus/Compiler/MofParser.h>

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/CIMPropertyList.h>
#include <Pegasus/Common/ValueText.h>
#include <Pegasus/Repository/Resolver.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

PEGASUS_NAMESPACE_BEGIN

namespace
{
using MofText::str;

// A value as written in the MOF, before it is given the type of what it
// initializes.
struct Literal
{
    // Which fields below hold the value depends on kind: INTEGER uses negative and magnitude, REAL
    // uses real, STRING and ALIAS use text, CHAR uses character, BOOLEAN uses boolean, ARRAY uses
    // elements, and NUL uses none of them.
    enum Kind
    {
        INTEGER,
        REAL,
        STRING,
        CHAR,
        BOOLEAN,
        NUL,
        ALIAS,
        ARRAY
    };
    Kind kind = NUL;
    // Where the literal starts, so that conversion errors found later in _scalar or _value point
    // at the value rather than at the token being read at that time.
    MofPosition position;
    bool negative = false;
    // Sign and magnitude are kept apart so that both the full Uint64 range and the lowest Sint64
    // can be held before the target type is known; e.g. -5 is negative=true, magnitude=5.
    Uint64 magnitude = 0;
    Real64 real = 0;
    std::string text;
    Char16 character = 0;
    Boolean boolean = false;
    // Filled only for ARRAY; _literal rejects an element that is itself an array, so the elements
    // are scalars or NUL.
    std::vector<Literal> elements;
};

// Names a literal kind for the "found ..." part of the type mismatch messages built in _wrongKind.
const char* describe(Literal::Kind kind)
{
    switch (kind)
    {
    case Literal::INTEGER:
        return "an integer";
    case Literal::REAL:
        return "a real number";
    case Literal::STRING:
        return "a string";
    case Literal::CHAR:
        return "a char16 literal";
    case Literal::BOOLEAN:
        return "a boolean";
    case Literal::NUL:
        return "NULL";
    case Literal::ALIAS:
        return "an alias";
    case Literal::ARRAY:
        return "an array";
    }
    // Reached only for a value outside the enumeration.
    return "a value";
}

// One qualifier as written inside "[...]", before it is checked against its declaration in
// _applyQualifiers.
struct ParsedQualifier
{
    MofPosition position;
    // Kept as raw text; it is validated and looked up only when applied, which lets _isTrue read
    // it beforehand.
    std::string name;
    // False for a bare name such as [Key]; the value then comes from the declaration or, for a
    // scalar boolean, is true.
    bool hasValue = false;
    Literal value;
    // Only the flavors written after ":" on this use, collected through _addFlavor.
    CIMFlavor flavor;
};

using QualifierList = std::vector<ParsedQualifier>;

// The range of one integer type; min is signed and max unsigned so that one entry can describe
// both the lowest Sint64 and the highest Uint64.
struct IntegerRange
{
    CIMType type;
    Sint64 min;
    Uint64 max;
};

// Looked up by type in _scalar; each of the eight integer CIMTypes has exactly one entry.
const IntegerRange kIntegerRanges[] = {
    {CIMTYPE_UINT8, 0, 0xFF},
    {CIMTYPE_SINT8, -128, 127},
    {CIMTYPE_UINT16, 0, 0xFFFF},
    {CIMTYPE_SINT16, -32768, 32767},
    {CIMTYPE_UINT32, 0, 0xFFFFFFFFu},
    {CIMTYPE_SINT32, INT32_MIN, INT32_MAX},
    {CIMTYPE_UINT64, 0, std::numeric_limits<Uint64>::max()},
    {CIMTYPE_SINT64, std::numeric_limits<Sint64>::min(), Uint64(std::numeric_limits<Sint64>::max())},
};

// Precondition: the value has already passed the kIntegerRanges check in _scalar, so each cast
// below keeps its value. s is the signed value made by unsigned wrap-around: for -128, 0 - 128 as
// Uint64 is 2^64 - 128, which as Sint64 is -128, and Sint8(-128) keeps it.
CIMValue integerValue(CIMType type, bool negative, Uint64 magnitude)
{
    Sint64 s = negative ? Sint64(0 - magnitude) : Sint64(magnitude);
    switch (type)
    {
    case CIMTYPE_UINT8:
        return CIMValue(Uint8(magnitude));
    case CIMTYPE_SINT8:
        return CIMValue(Sint8(s));
    case CIMTYPE_UINT16:
        return CIMValue(Uint16(magnitude));
    case CIMTYPE_SINT16:
        return CIMValue(Sint16(s));
    case CIMTYPE_UINT32:
        return CIMValue(Uint32(magnitude));
    case CIMTYPE_SINT32:
        return CIMValue(Sint32(s));
    case CIMTYPE_UINT64:
        return CIMValue(Uint64(magnitude));
    // Only SINT64 is left once the other seven integer types are handled; _scalar calls this for
    // integer types only.
    default:
        return CIMValue(Sint64(s));
    }
}

//
// FileParser: one MOF file
//

class FileParser
{
public:
    FileParser(MofDeclarations& run, const std::string& path, const std::string& text,
               const CIMNamespaceName& nameSpace, const MofInclude& include)
        : _run(run), _path(path), _lexer(path, text), _nameSpace(nameSpace), _include(include)
    {
        // The first token is read here so that _token always holds the next unconsumed token;
        // every method below looks at _token and consumes it with _take.
        _token = _lexer.next();
    }

    // Reads declarations until the end of the text; each complete declaration is handed to _run
    // before the next one is read.
    void parse()
    {
        while (_token.kind != MofToken::END)
        {
            if (_token.kind == MofToken::PRAGMA)
            {
                _pragma();
                continue;
            }
            // Qualifiers before a declaration are read first and handed on, since only the keyword
            // after them decides which declaration they belong to.
            QualifierList qualifiers;
            if (_token.is("["))
                qualifiers = _qualifierList();
            if (_token.isKeyword("class"))
                _classDeclaration(qualifiers);
            else if (_token.isKeyword("instance"))
                _instanceDeclaration(qualifiers);
            else if (_token.isKeyword("qualifier") && qualifiers.empty())
                _qualifierDeclaration();
            else
                _fail(_token.position, "expected a class, instance or qualifier declaration or "
                                       "#pragma, found " + _shown(_token));
        }
    }

private:
    // Parse errors leave through here or through the lexer, as a MofError carrying file, line and
    // column.
    [[noreturn]] void _fail(const MofPosition& at, const std::string& message) const
    {
        throw MofError(at, message);
    }

    // Describes a token for error messages: names, aliases and punctuation are shown with their
    // text, other kinds only by what they are, so a long string is never repeated in a message.
    static std::string _shown(const MofToken& token)
    {
        switch (token.kind)
        {
        case MofToken::END:
            return "the end of the file";
        case MofToken::IDENTIFIER:
            return "\"" + token.text + "\"";
        case MofToken::STRING:
            return "a string";
        case MofToken::CHAR:
            return "a char16 literal";
        case MofToken::INTEGER:
        case MofToken::REAL:
            return "a number";
        case MofToken::ALIAS:
            return "$" + token.text;
        case MofToken::PRAGMA:
            return "#pragma";
        case MofToken::PUNCTUATION:
            return "'" + token.text + "'";
        }
        return "something else";
    }

    // Consumes the lookahead: returns it and reads the next token, which may throw MofError from
    // the lexer.
    MofToken _take()
    {
        MofToken token = _token;
        _token = _lexer.next();
        return token;
    }

    // Consumes the given punctuation or fails, naming what was found instead.
    void _expect(const char* punctuation)
    {
        if (!_token.is(punctuation))
            _fail(_token.position, std::string("expected '") + punctuation + "', found " +
                                       _shown(_token));
        _take();
    }

    void _expectKeyword(const char* keyword)
    {
        if (!_token.isKeyword(keyword))
            _fail(_token.position, std::string("expected ") + keyword + ", found " + _shown(_token));
        _take();
    }

    // Optional punctuation: consumed and true when present; otherwise nothing is consumed.
    bool _accept(const char* punctuation)
    {
        if (!_token.is(punctuation))
            return false;
        _take();
        return true;
    }

    // A CIM name (of a class, property, qualifier, ...).
    CIMName _name(const char* what, MofPosition* at = nullptr)
    {
        // at is set before the token is consumed, so callers can report later errors, such as a
        // duplicate, at the name itself.
        if (_token.kind != MofToken::IDENTIFIER)
            _fail(_token.position, std::string("expected ") + what + ", found " + _shown(_token));
        if (at)
            *at = _token.position;
        MofToken token = _take();
        String text(token.text.c_str());
        // An identifier that the lexer accepts must still be a legal CIM name; the error points at
        // that name.
        if (!CIMName::legal(text))
            _fail(token.position, "\"" + token.text + "\" is not a valid name");
        return CIMName(text);
    }

    // One string literal, or several written one after the other.
    std::string _strings()
    {
        // Adjacent literals are joined: "ab" "cd" gives "abcd". With no string token at all the
        // text is empty, so callers check the kind first.
        std::string text;
        while (_token.kind == MofToken::STRING)
            text += _take().text;
        return text;
    }

    // Parses one value of the grammar's value rule into a Literal without knowing its target type;
    // conversion to a type happens later in _value.
    Literal _literal()
    {
        Literal literal;
        literal.position = _token.position;
        switch (_token.kind)
        {
        case MofToken::INTEGER:
            literal.kind = Literal::INTEGER;
            literal.negative = _token.negative;
            literal.magnitude = _token.magnitude;
            _take();
            return literal;
        case MofToken::REAL:
            literal.kind = Literal::REAL;
            literal.real = _token.real;
            _take();
            return literal;
        case MofToken::STRING:
            literal.kind = Literal::STRING;
            // _strings consumes every adjacent string token itself, so no _take is needed here.
            literal.text = _strings();
            return literal;
        case MofToken::CHAR:
            literal.kind = Literal::CHAR;
            literal.character = _take().character;
            return literal;
        case MofToken::ALIAS:
            literal.kind = Literal::ALIAS;
            literal.text = _take().text;
            return literal;
        case MofToken::IDENTIFIER:
            // true, false and null are matched in any case; any other identifier falls through to
            // the error at the end.
            if (_token.isKeyword("true") || _token.isKeyword("false"))
            {
                literal.kind = Literal::BOOLEAN;
                literal.boolean = _take().isKeyword("true");
                return literal;
            }
            if (_token.isKeyword("null"))
            {
                _take();
                literal.kind = Literal::NUL;
                return literal;
            }
            break;
        case MofToken::PUNCTUATION:
            if (_token.is("{"))
            {
                _take();
                literal.kind = Literal::ARRAY;
                // "{}" is an empty ARRAY literal with no elements.
                if (_accept("}"))
                    return literal;
                // A trailing comma such as {1,} makes the recursive call meet "}" and fail with
                // "expected a value".
                do
                {
                    literal.elements.push_back(_literal());
                    if (literal.elements.back().kind == Literal::ARRAY)
                        _fail(literal.elements.back().position, "arrays cannot be nested");
                } while (_accept(","));
                _expect("}");
                return literal;
            }
            break;
        default:
            break;
        }
        // _fail does not return, so no value is needed after the switch.
        _fail(_token.position, "expected a value, found " + _shown(_token));
    }

    // Fails at the literal with a message such as "expected a value of type uint8[], found a
    // string".
    [[noreturn]] void _wrongKind(const Literal& literal, CIMType type, bool isArray)
    {
        _fail(literal.position, std::string("expected a value of type ") + cimTypeToString(type) +
                                    (isArray ? "[]" : "") + ", found " + describe(literal.kind));
    }

    // A value parsed from a string literal; a parse error is the literal's.
    template<class Parse>
    CIMValue _fromText(const Literal& literal, const char* what, Parse parse)
    {
        // A parse error thrown as Exception by the CIM type's constructor becomes a MofError at
        // the literal, with the library's message appended.
        try
        {
            return CIMValue(parse(String(literal.text.c_str())));
        }
        catch (const Exception& e)
        {
            _fail(literal.position, std::string("invalid ") + what + " \"" + literal.text +
                                        "\": " + str(e.getMessage()));
        }
    }

    // Converts one non-array literal to the given type; each kind and type pair not accepted in
    // the switch breaks out to _wrongKind. Integers are range-checked first, integers are also
    // accepted for reals, and datetime and reference values are parsed from strings.
    CIMValue _scalar(const Literal& literal, CIMType type)
    {
        switch (type)
        {
        case CIMTYPE_BOOLEAN:
            if (literal.kind == Literal::BOOLEAN)
                return CIMValue(literal.boolean);
            break;
        case CIMTYPE_UINT8:
        case CIMTYPE_SINT8:
        case CIMTYPE_UINT16:
        case CIMTYPE_SINT16:
        case CIMTYPE_UINT32:
        case CIMTYPE_SINT32:
        case CIMTYPE_UINT64:
        case CIMTYPE_SINT64:
            if (literal.kind == Literal::INTEGER)
            {
                for (const IntegerRange& range : kIntegerRanges)
                {
                    if (range.type != type)
                        continue;
                    // For a negative value the limit is the magnitude of min, computed in unsigned
                    // arithmetic: for SINT8, 0 - Uint64(-128) is 128, so -128 fits and -129 does
                    // not; for unsigned types min is 0, so only zero fits.
                    bool fits = literal.negative
                                    ? literal.magnitude <= Uint64(0) - Uint64(range.min)
                                    : literal.magnitude <= range.max;
                    // A written -0 is zero and fits every type.
                    if (literal.negative && literal.magnitude == 0)
                        fits = true;
                    if (!fits)
                    {
                        // E.g. 300 written for a uint8 fails here as "the value 300 does not fit
                        // in uint8".
                        _fail(literal.position, std::string("the value ") +
                                                    (literal.negative ? "-" : "") +
                                                    std::to_string(literal.magnitude) +
                                                    " does not fit in " + cimTypeToString(type));
                    }
                }
                return integerValue(type, literal.negative, literal.magnitude);
            }
            break;
        case CIMTYPE_REAL32:
        case CIMTYPE_REAL64:
            if (literal.kind == Literal::INTEGER || literal.kind == Literal::REAL)
            {
                // An integer becomes a real through its magnitude and then takes its sign, e.g. -3
                // gives -3.0; a REAL32 is narrowed from the Real64.
                Real64 value = literal.kind == Literal::REAL ? literal.real
                                                             : Real64(literal.magnitude);
                if (literal.kind == Literal::INTEGER && literal.negative)
                    value = -value;
                return type == CIMTYPE_REAL32 ? CIMValue(Real32(value)) : CIMValue(value);
            }
            break;
        case CIMTYPE_CHAR16:
            if (literal.kind == Literal::CHAR)
                return CIMValue(literal.character);
            break;
        case CIMTYPE_STRING:
            if (literal.kind == Literal::STRING)
                return CIMValue(String(literal.text.data(), Uint32(literal.text.size())));
            break;
        case CIMTYPE_DATETIME:
            if (literal.kind == Literal::STRING)
                return _fromText(literal, "datetime", [](const String& t) { return CIMDateTime(t); });
            break;
        case CIMTYPE_REFERENCE:
            if (literal.kind == Literal::STRING)
            {
                return _fromText(literal, "object path",
                                 [](const String& t) { return CIMObjectPath(t); });
            }
            // An alias is looked up in _run, which is given the literal's position for its own
            // errors.
            if (literal.kind == Literal::ALIAS)
                return CIMValue(_run.aliasPath(literal.text, literal.position));
            break;
        }
        // Reached for a kind the type does not take, such as a string for a uint32, and for any
        // type not listed in the switch.
        _wrongKind(literal, type, false);
    }

    // The literal as a value of the given type; a single value for an
    // array becomes an array of one.
    CIMValue _value(const Literal& literal, CIMType type, bool isArray)
    {
        // NULL is accepted for every target, scalar or array, before any kind check.
        if (literal.kind == Literal::NUL)
            return CIMValue(type, isArray);
        // A scalar target takes no "{...}" literal.
        if (!isArray)
        {
            if (literal.kind == Literal::ARRAY)
                _wrongKind(literal, type, false);
            return _scalar(literal, type);
        }
        // Each element is converted on its own, so one bad element fails at its own position; a
        // single value such as = 5 for a uint8[] becomes the array {5}.
        std::vector<CIMValue> elements;
        if (literal.kind == Literal::ARRAY)
        {
            for (const Literal& element : literal.elements)
            {
                // NULL is allowed for the whole array but not inside it.
                if (element.kind == Literal::NUL)
                    _fail(element.position, "an array element cannot be NULL");
                elements.push_back(_scalar(element, type));
            }
        }
        else
            elements.push_back(_scalar(literal, type));
        return ValueText::arrayFromScalars(type, elements);
    }

    // Reads one flavor keyword, in any case, from the six in the table; anything else fails.
    CIMFlavor _flavor()
    {
        static const struct
        {
            const char* name;
            const CIMFlavor* flavor;
        } kFlavors[] = {{"EnableOverride", &CIMFlavor::ENABLEOVERRIDE},
                        {"DisableOverride", &CIMFlavor::DISABLEOVERRIDE},
                        {"ToSubclass", &CIMFlavor::TOSUBCLASS},
                        {"Restricted", &CIMFlavor::RESTRICTED},
                        {"Translatable", &CIMFlavor::TRANSLATABLE},
                        {"ToInstance", &CIMFlavor::TOINSTANCE}};
        for (const auto& f : kFlavors)
        {
            if (_token.isKeyword(f.name))
            {
                _take();
                return *f.flavor;
            }
        }
        _fail(_token.position, "expected a flavor (EnableOverride, DisableOverride, ToSubclass, "
                               "Restricted, Translatable), found " + _shown(_token));
    }

    // Adds a flavor unless its opposite is already present: EnableOverride against
    // DisableOverride, ToSubclass against Restricted. Translatable and ToInstance have no
    // opposite, and writing the same flavor twice is not an error.
    static void _addFlavor(CIMFlavor& flavors, const CIMFlavor& flavor, const MofPosition& at)
    {
        const CIMFlavor* opposite = flavor.equal(CIMFlavor::ENABLEOVERRIDE)    ? &CIMFlavor::DISABLEOVERRIDE
                                    : flavor.equal(CIMFlavor::DISABLEOVERRIDE) ? &CIMFlavor::ENABLEOVERRIDE
                                    : flavor.equal(CIMFlavor::TOSUBCLASS)      ? &CIMFlavor::RESTRICTED
                                    : flavor.equal(CIMFlavor::RESTRICTED)      ? &CIMFlavor::TOSUBCLASS
                                                                               : nullptr;
        // E.g. "ToSubclass Restricted" fails at Restricted, the second of the pair.
        if (opposite && flavors.hasFlavor(*opposite))
            throw MofError(at, "flavors " + str(flavor.toString()) + " and " +
                                   str(opposite->toString()) + " contradict each other");
        flavors.addFlavor(flavor);
    }

    // Reads "[" qualifier *("," qualifier) "]"; names and values are kept unchecked for
    // _applyQualifiers, since their types are known only from the declarations.
    QualifierList _qualifierList()
    {
        QualifierList list;
        _expect("[");
        do
        {
            ParsedQualifier q;
            q.position = _token.position;
            if (_token.kind != MofToken::IDENTIFIER)
                _fail(_token.position, "expected a qualifier name, found " + _shown(_token));
            q.name = _take().text;
            // A value is written either in parentheses, Name(value), or directly as an array,
            // Name{...}; the parentheses can also hold an array.
            if (_accept("("))
            {
                q.hasValue = true;
                q.value = _literal();
                _expect(")");
            }
            else if (_token.is("{"))
            {
                q.hasValue = true;
                q.value = _literal();
            }
            // Flavors after ":" are separated by spaces, not commas, so reading stops at the first
            // token that is not an identifier, normally "," or "]".
            if (_accept(":"))
            {
                do
                {
                    // The position is taken before _flavor consumes the token, so a contradiction
                    // is reported at that flavor.
                    MofPosition at = _token.position;
                    _addFlavor(q.flavor, _flavor(), at);
                } while (_token.kind == MofToken::IDENTIFIER);
            }
            list.push_back(q);
        } while (_accept(","));
        _expect("]");
        return list;
    }

    // The qualifiers of an element, checked against their declarations
    // and, when scope is given, the element they are on.
    template<class Element>
    void _applyQualifiers(Element& element, const QualifierList& list, const CIMScope* scope)
    {
        // For each qualifier the steps run in this order: name check, lookup in the current
        // namespace, scope check, value, then adding; the first failing step stops the parse.
        for (const ParsedQualifier& q : list)
        {
            String text(q.name.c_str());
            if (!CIMName::legal(text))
                _fail(q.position, "\"" + q.name + "\" is not a valid qualifier name");
            CIMQualifierDecl decl = _run.findQualifier(_nameSpace, CIMName(text));
            if (decl.isUninitialized())
            {
                _fail(q.position, "qualifier " + q.name + " is not declared in namespace " +
                                      str(_nameSpace));
            }
            // scope is null for instances and their properties, which skips this check.
            if (scope && !Resolver::scopeAllows(decl.getScope(), *scope))
            {
                _fail(q.position, "qualifier " + str(decl.getName()) + " cannot be used here; its scope is " +
                                      str(decl.getScope().toString()));
            }
            CIMValue value;
            // An explicit value is converted to the declared type and array form; a bare scalar
            // boolean means true; any other bare qualifier takes the declaration's default value.
            if (q.hasValue)
                value = _value(q.value, decl.getType(), decl.isArray());
            else if (decl.getType() == CIMTYPE_BOOLEAN && !decl.isArray())
                value = CIMValue(true);  // [Key] means Key(true)
            else
                value = decl.getValue();
            try
            {
                // Only the flavors written on this use are given; the declaration's own flavors
                // are not merged in here.
                element.addQualifier(CIMQualifier(decl.getName(), value, q.flavor));
            }
            catch (const AlreadyExistsException&)
            {
                // A qualifier written twice on one element is caught by the element's addQualifier
                // and reported at the later one.
                _fail(q.position, "qualifier " + str(decl.getName()) + " is given twice");
            }
        }
    }

    // Reads a boolean qualifier straight from the written list, before it is validated: the first
    // entry whose name matches in any case decides, true when bare or written as true, e.g.
    // [Association(false)] gives false.
    static bool _isTrue(const QualifierList& list, const char* name)
    {
        for (const ParsedQualifier& q : list)
        {
            if (strcasecmp(q.name.c_str(), name) == 0)
                return !q.hasValue || (q.value.kind == Literal::BOOLEAN && q.value.boolean);
        }
        return false;
    }

    // A data type keyword; false when the token is none.
    bool _dataType(CIMType& type)
    {
        // "reference" is refused as a data type here; references are written as "ClassName REF"
        // and handled by _typeOrReference.
        if (_token.kind != MofToken::IDENTIFIER || _token.isKeyword("reference"))
            return false;
        // Lowered so that type names match in any case, e.g. "Uint32" as "uint32".
        std::string lower = _token.text;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!cimTypeFromString(lower.c_str(), type))
            return false;
        _take();
        return true;
    }

    // A data type, or "ClassName REF" for a reference to that class.
    void _typeOrReference(CIMType& type, CIMName& referenceClass)
    {
        // When the token is no data type it must be a class name followed by REF; otherwise the
        // error names the unknown type at its position, e.g. "Strng x;" gives unknown data type
        // "Strng".
        if (_dataType(type))
            return;
        MofPosition at = _token.position;
        std::string text = _token.text;
        referenceClass = _name("a data type or a class name followed by REF");
        if (!_token.isKeyword("ref"))
            _fail(at, "unknown data type \"" + text + "\"");
        _take();
        // referenceClass is set only on this path; for a data type it is left as the caller passed
        // it.
        type = CIMTYPE_REFERENCE;
    }

    // "[" [size] "]" after a name: whether there was one, and its size.
    bool _arraySuffix(Uint32& size)
    {
        // Size 0 stands for no fixed size: "[]" gives true with size 0, "[4]" gives true with 4,
        // and no bracket gives false.
        size = 0;
        if (!_accept("["))
            return false;
        if (_token.kind == MofToken::INTEGER)
        {
            MofToken n = _take();
            // Sizes run from 1 up to the Uint32 maximum; [0] and negative sizes are refused.
            if (n.negative || n.magnitude == 0 || n.magnitude > 0xFFFFFFFFu)
                _fail(n.position, "an array size must be a positive integer");
            size = Uint32(n.magnitude);
        }
        _expect("]");
        return true;
    }

    void _pragma()
    {
        MofPosition at = _take().position;
        if (_token.kind != MofToken::IDENTIFIER)
            _fail(_token.position, "expected the name of the pragma, found " + _shown(_token));
        std::string name = _take().text;
        _expect("(");
        MofPosition argumentAt = _token.position;
        if (_token.kind != MofToken::STRING)
            _fail(_token.position, "expected a string, found " + _shown(_token));
        std::string argument = _strings();
        _expect(")");
        if (strcasecmp(name.c_str(), "namespace") == 0)
        {
            String text(argument.c_str());
            if (!CIMNamespaceName::legal(text))
                _fail(argumentAt, "\"" + argument + "\" is not a valid namespace name");
            // The new namespace holds for every later declaration in this file, and for any later
            // include.
            _nameSpace = CIMNamespaceName(text);
        }
        else if (strcasecmp(name.c_str(), "include") == 0)
            _include(argument, _nameSpace, at);
        else if (strcasecmp(name.c_str(), "locale") != 0 &&
                 strcasecmp(name.c_str(), "instancelocale") != 0 &&
                 strcasecmp(name.c_str(), "source") != 0 &&
                 strcasecmp(name.c_str(), "sourcetype") != 0 &&
                 strcasecmp(name.c_str(), "nonlocal") != 0 &&
                 strcasecmp(name.c_str(), "nonlocaltype") != 0)
            _fail(at, "unknown pragma \"" + name + "\"");
        // locale and the others do not change what is compiled here.
    }

    // Parses QUALIFIER name ":" type [array] ["=" value] "," SCOPE(...) ["," FLAVOR(...)] ";" and
    // hands the declaration to _run under the current namespace.
    void _qualifierDeclaration()
    {
        _expectKeyword("qualifier");
        MofPosition at;
        CIMName name = _name("a qualifier name", &at);
        _expect(":");
        CIMType type;
        MofPosition typeAt = _token.position;
        if (!_dataType(type))
            _fail(typeAt, "expected a data type, found " + _shown(_token));
        if (type == CIMTYPE_REFERENCE)
            _fail(typeAt, "a qualifier cannot be of type reference");
        Uint32 arraySize;
        bool isArray = _arraySuffix(arraySize);
        // Without "=" the declaration keeps this value, which has only the type, array form and
        // size.
        CIMValue value(type, isArray, arraySize);
        if (_accept("="))
            value = _value(_literal(), type, isArray);

        _expect(",");
        _expectKeyword("scope");
        _expect("(");
        CIMScope scope;
        // All listed scopes are combined into one CIMScope.
        do
        {
            static const struct
            {
                const char* name;
                const CIMScope* scope;
            } kScopes[] = {{"class", &CIMScope::CLASS},       {"association", &CIMScope::ASSOCIATION},
                           {"indication", &CIMScope::INDICATION}, {"property", &CIMScope::PROPERTY},
                           {"reference", &CIMScope::REFERENCE}, {"method", &CIMScope::METHOD},
                           {"parameter", &CIMScope::PARAMETER}, {"any", &CIMScope::ANY}};
            // known records whether the token matched any table entry; "qualifier" is accepted as
            // a scope but adds nothing.
            bool known = false;
            for (const auto& s : kScopes)
            {
                if (_token.isKeyword(s.name))
                {
                    scope.addScope(*s.scope);
                    known = true;
                }
            }
            // Qualifiers on qualifier declarations do not exist here.
            if (!known && !_token.isKeyword("qualifier"))
                _fail(_token.position, "expected a scope (class, association, indication, "
                                       "property, reference, method, parameter, any), found " +
                                           _shown(_token));
            // Consumes the scope keyword, whether it was in the table or was "qualifier".
            _take();
        } while (_accept(","));
        _expect(")");

        // E.g. FLAVOR(Restricted) ends as Restricted with EnableOverride, and no FLAVOR clause at
        // all gives EnableOverride with ToSubclass.
        CIMFlavor flavor;
        if (_accept(","))
        {
            _expectKeyword("flavor");
            _expect("(");
            do
            {
                MofPosition flavorAt = _token.position;
                _addFlavor(flavor, _flavor(), flavorAt);
            } while (_accept(","));
            _expect(")");
        }
        // What a declaration does not say takes the defaults.
        if (!flavor.hasFlavor(CIMFlavor::DISABLEOVERRIDE))
            flavor.addFlavor(CIMFlavor::ENABLEOVERRIDE);
        if (!flavor.hasFlavor(CIMFlavor::RESTRICTED))
            flavor.addFlavor(CIMFlavor::TOSUBCLASS);
        _expect(";");
        // The name's position goes along for any error _run reports about this declaration.
        _run.addQualifier(_nameSpace, CIMQualifierDecl(name, value, scope, flavor, arraySize), at);
    }

    // Parses CLASS name [AS alias] [":" superclass] "{" features "}" ";"; the superclass must
    // already be known to _run in the current namespace.
    void _classDeclaration(const QualifierList& qualifiers)
    {
        _expectKeyword("class");
        MofPosition at;
        CIMName name = _name("a class name", &at);
        if (_token.isKeyword("as"))
        {
            _take();
            if (_token.kind != MofToken::ALIAS)
                _fail(_token.position, "expected an alias, found " + _shown(_token));
            _take();  // class aliases name nothing that can be referred to
        }
        CIMName superName;
        CIMClass superClass;
        if (_accept(":"))
        {
            MofPosition superAt;
            superName = _name("a superclass name", &superAt);
            superClass = _run.findClass(_nameSpace, superName);
            if (superClass.isUninitialized())
            {
                _fail(superAt, "superclass " + str(superName) + " is not defined in namespace " +
                                   str(_nameSpace));
            }
            // The superclass name is taken from the found class, so the new class names it as
            // stored rather than as written here.
            superName = superClass.getClassName();
        }
        CIMClass cimClass(name, superName);
        // Association and Indication come from this declaration's own qualifiers or from the
        // superclass, and decide the scope used to check the class qualifiers; association wins
        // when both hold.
        bool association = _isTrue(qualifiers, "Association") ||
                           (!superClass.isUninitialized() && superClass.isAssociation());
        bool indication = _isTrue(qualifiers, "Indication") ||
                          (!superClass.isUninitialized() &&
                           superClass.findQualifier("Indication") != PEG_NOT_FOUND);
        CIMScope scope = association ? CIMScope::ASSOCIATION
                         : indication ? CIMScope::INDICATION
                                      : CIMScope::CLASS;
        // Class qualifiers are applied before any feature is read.
        _applyQualifiers(cimClass, qualifiers, &scope);

        _expect("{");
        // Features are read until "}"; an empty body "{ };" gives a class with none.
        while (!_accept("}"))
            _feature(cimClass);
        _expect(";");
        // The class is handed to _run only once complete, after the closing "};".
        _run.addClass(_nameSpace, cimClass, at);
    }

    // Parses one property, reference or method: after the type and name, "(" makes it a method and
    // anything else a property.
    void _feature(CIMClass& cimClass)
    {
        QualifierList qualifiers;
        if (_token.is("["))
            qualifiers = _qualifierList();
        CIMType type;
        CIMName referenceClass;
        MofPosition typeAt = _token.position;
        _typeOrReference(type, referenceClass);
        MofPosition at;
        CIMName name = _name("a property or method name", &at);
        // A duplicate element name makes addMethod or addProperty throw; the catch below turns it
        // into an error at the name.
        try
        {
            if (_accept("("))
            {
                // typeAt is where the type starts, so this error points at "ClassName REF".
                if (type == CIMTYPE_REFERENCE)
                    _fail(typeAt, "a method cannot return a reference");
                CIMMethod method(name, type);
                CIMScope scope = CIMScope::METHOD;
                // Method qualifiers are applied before the parameters are read.
                _applyQualifiers(method, qualifiers, &scope);
                if (!_accept(")"))
                {
                    do
                        _parameter(method);
                    while (_accept(","));
                    _expect(")");
                }
                _expect(";");
                cimClass.addMethod(method);
                return;
            }
            Uint32 arraySize;
            bool isArray = _arraySuffix(arraySize);
            // A reference property must be scalar.
            if (isArray && type == CIMTYPE_REFERENCE)
                _fail(at, "a reference property cannot be an array");
            CIMValue value(type, isArray, arraySize);
            if (_accept("="))
                value = _value(_literal(), type, isArray);
            _expect(";");
            CIMProperty property(name, value, arraySize, referenceClass);
            // The scope depends on whether the property is a reference, so a qualifier whose scope
            // allows only references fails on a plain property; a bad value is reported before any
            // qualifier error.
            CIMScope scope = type == CIMTYPE_REFERENCE ? CIMScope::REFERENCE : CIMScope::PROPERTY;
            _applyQualifiers(property, qualifiers, &scope);
            cimClass.addProperty(property);
        }
        catch (const AlreadyExistsException&)
        {
            _fail(at, "class " + str(cimClass.getClassName()) + " already has an element named " +
                          str(name));
        }
    }

    // Parses one parameter; a parameter takes no default value, and a repeated parameter name is
    // reported at the name.
    void _parameter(CIMMethod& method)
    {
        QualifierList qualifiers;
        if (_token.is("["))
            qualifiers = _qualifierList();
        CIMType type;
        CIMName referenceClass;
        _typeOrReference(type, referenceClass);
        MofPosition at;
        CIMName name = _name("a parameter name", &at);
        Uint32 arraySize;
        bool isArray = _arraySuffix(arraySize);
        CIMParameter parameter(name, type, isArray, arraySize, referenceClass);
        CIMScope scope = CIMScope::PARAMETER;
        _applyQualifiers(parameter, qualifiers, &scope);
        try
        {
            method.addParameter(parameter);
        }
        catch (const AlreadyExistsException&)
        {
            _fail(at, "method " + str(method.getName()) + " already has a parameter named " +
                          str(name));
        }
    }

    // Parses INSTANCE OF class [AS alias] "{" property assignments "}" ";"; each property must be
    // one the class has, and its value is converted to that property's declared type.
    void _instanceDeclaration(const QualifierList& qualifiers)
    {
        // The position of INSTANCE, passed to _run with the instance.
        MofPosition at = _token.position;
        _expectKeyword("instance");
        _expectKeyword("of");
        MofPosition classAt;
        CIMName className = _name("a class name", &classAt);
        CIMClass cimClass = _run.findClass(_nameSpace, className);
        if (cimClass.isUninitialized())
        {
            _fail(classAt, "class " + str(className) + " is not defined in namespace " +
                               str(_nameSpace));
        }
        std::string alias;
        if (_token.isKeyword("as"))
        {
            _take();
            if (_token.kind != MofToken::ALIAS)
                _fail(_token.position, "expected an alias, found " + _shown(_token));
            alias = _take().text;
        }
        // The instance is named as the found class is stored, like the superclass in
        // _classDeclaration.
        CIMInstance instance(cimClass.getClassName());
        // No scope is checked for instance qualifiers or for the qualifiers on its properties.
        _applyQualifiers(instance, qualifiers, nullptr);
        _expect("{");
        while (!_accept("}"))
        {
            QualifierList propertyQualifiers;
            if (_token.is("["))
                propertyQualifiers = _qualifierList();
            MofPosition propertyAt;
            CIMName name = _name("a property name", &propertyAt);
            Uint32 index = cimClass.findProperty(name);
            if (index == PEG_NOT_FOUND)
            {
                _fail(propertyAt, "class " + str(cimClass.getClassName()) +
                                      " has no property " + str(name));
            }
            // Type, array form, array size and reference class all come from the class; the
            // instance supplies only the value and qualifiers.
            CIMConstProperty declared = cimClass.getProperty(index);
            _expect("=");
            CIMValue value = _value(_literal(), declared.getType(), declared.isArray());
            _expect(";");
            CIMProperty property(declared.getName(), value, declared.getArraySize(),
                                 declared.getReferenceClassName());
            _applyQualifiers(property, propertyQualifiers, nullptr);
            // Checked by name before adding, so a repeated assignment fails at its second
            // occurrence.
            if (instance.findProperty(name) != PEG_NOT_FOUND)
                _fail(propertyAt, "property " + str(name) + " is given twice");
            instance.addProperty(property);
        }
        _expect(";");
        // alias stays empty when no AS was written.
        _run.addInstance(_nameSpace, instance, alias, at);
    }

    // The shared registry that declarations are added to and looked up from; it outlives this
    // parser.
    MofDeclarations& _run;
    std::string _path;
    MofLexer _lexer;
    MofToken _token;
    CIMNamespaceName _nameSpace;
    MofInclude _include;
};
}  // namespace

// Parses one file's text into run, starting in nameSpace; errors leave as MofError, and nothing
// here removes declarations added to run before an error.
void parseMof(MofDeclarations& run, const std::string& path, const std::string& text,
              const CIMNamespaceName& nameSpace, const MofInclude& include)
{
    FileParser(run, path, text, nameSpace, include).parse();
}

PEGASUS_NAMESPACE_END
