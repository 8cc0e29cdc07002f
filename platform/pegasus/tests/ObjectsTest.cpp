// Classes, instances and their elements: handle sharing, lookup, paths;
// property lists; names; exceptions; provider interfaces; mutex and
// operation context.
#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMParamValue.h>
#include <Pegasus/Common/CIMPropertyList.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/Mutex.h>
#include <Pegasus/Common/OperationContext.h>
#include <Pegasus/Provider/CIMInstanceProvider.h>
#include <Pegasus/Provider/CIMMethodProvider.h>
#include <Pegasus/Provider/ProviderException.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

// Exercises the object model's handle types with GoogleTest: each test builds classes, instances,
// properties or other elements, changes them through one handle, and checks what other handles,
// clones, lookups and generated paths then see. deviceClass feeds both the class key test and the
// path building test, so its property order and Key qualifiers fix the key names and bindings
// those tests expect. Further tests cover property lists, name comparison, exception status codes,
// provider interfaces with a response handler, the recursive mutex and operation context
// containers. The tests share no state; each one builds its objects from scratch.
PEGASUS_USING_PEGASUS;

namespace
{
// Converts a Pegasus String to std::string through its C string form, so GoogleTest compares and
// prints ordinary text.
std::string str(const String& s)
{
    return std::string(s.getCString());
}

// Builds a Key qualifier; passing false gives a qualifier that is present but does not make the
// property a key, which is why deviceClass has seven properties and six keys.
CIMQualifier keyQualifier(Boolean value = true)
{
    return CIMQualifier("Key", CIMValue(value), CIMFlavor::DEFAULTS);
}

TEST(Instance, PropertyHandlesShareTheInstanceRepresentation)
{
    CIMInstance instance("HM_SMBIOSConfiguration");
    instance.addProperty(CIMProperty("ShutdownTempHigh", CIMValue(false)));
    instance.addProperty(CIMProperty("Platform", CIMValue(Uint16(1))));

    // Lookup ignores case: the lower-case name finds ShutdownTempHigh at index 0.
    Uint32 i = instance.findProperty("shutdowntemphigh");
    ASSERT_NE(i, PEG_NOT_FOUND);
    // p refers to the property inside the instance, so setValue and addQualifier below change the
    // instance itself, as the reads through getProperty(i) show.
    CIMProperty p = instance.getProperty(i);
    p.setValue(CIMValue(true));
    p.addQualifier(keyQualifier());

    Boolean value = false;
    instance.getProperty(i).getValue().get(value);
    EXPECT_TRUE(value);
    EXPECT_EQ(instance.getProperty(i).getQualifierCount(), 1u);

    // A copy of the handle is the same instance; a clone is not.
    CIMInstance alias = instance;
    CIMInstance copy = instance.clone();
    // Removing Platform through alias leaves instance with one property, while the clone taken
    // before still holds both.
    alias.removeProperty(alias.findProperty("Platform"));
    EXPECT_EQ(instance.getPropertyCount(), 1u);
    EXPECT_EQ(copy.getPropertyCount(), 2u);
    // Setting the clone's first property to false leaves instance's ShutdownTempHigh true.
    copy.getProperty(0).setValue(CIMValue(false));
    instance.getProperty(0).getValue().get(value);
    EXPECT_TRUE(value);
    // After these edits alias still matches instance and the clone does not.
    EXPECT_TRUE(instance.identical(alias));
    EXPECT_FALSE(instance.identical(copy));
}

TEST(Instance, AddFindRemove)
{
    CIMInstance instance("C");
    // addProperty returns the instance, so the chained Description qualifier belongs to the
    // instance; that is why adding description again fails and why the count below is one.
    instance.addProperty(CIMProperty("Name", CIMValue(String("x"))))
        .addQualifier(CIMQualifier("Description", CIMValue(String("d"))));
    // A duplicate name is refused regardless of case, even when its type differs.
    EXPECT_THROW(instance.addProperty(CIMProperty("NAME", CIMValue(Uint8(1)))),
                 AlreadyExistsException);
    EXPECT_THROW(instance.addQualifier(CIMQualifier("description", CIMValue(String()))),
                 AlreadyExistsException);
    // A default-constructed property is uninitialized and cannot be added.
    EXPECT_THROW(instance.addProperty(CIMProperty()), UninitializedObjectException);
    EXPECT_EQ(instance.findProperty("Missing"), PEG_NOT_FOUND);
    // Only index 0 exists, so index 1 is out of range for both get and remove.
    EXPECT_THROW(instance.getProperty(1), IndexOutOfBoundsException);
    EXPECT_THROW(instance.removeProperty(1), IndexOutOfBoundsException);
    // Name holds a String, so setting a Uint8 value is a type mismatch.
    EXPECT_THROW(instance.getProperty(0).setValue(CIMValue(Uint8(1))), TypeMismatchException);
    EXPECT_EQ(instance.getQualifierCount(), 1u);
    instance.removeQualifier(0);
    EXPECT_EQ(instance.getQualifierCount(), 0u);

    // Through a const reference, getProperty yields the read-only CIMConstProperty handle.
    const CIMInstance& constInstance = instance;
    CIMConstProperty cp = constInstance.getProperty(0);
    EXPECT_EQ(str(cp.getName().getString()), "Name");
}

TEST(Handles, UninitializedHandlesThrowOnUse)
{
    // Each lambda uses one default-constructed handle, and every one must throw
    // UninitializedObjectException, including identical with an uninitialized argument and clone.
    const std::function<void()> uses[] = {
        [] { CIMInstance().getClassName(); },
        [] { CIMInstance().getPropertyCount(); },
        [] { CIMClass().getClassName(); },
        [] { CIMConstClass().hasKeys(); },
        [] { CIMProperty().getValue(); },
        [] { CIMQualifier().getName(); },
        [] { CIMQualifierDecl().getScope(); },
        [] { CIMMethod().getParameterCount(); },
        [] { CIMParameter().getType(); },
        [] { CIMParamValue().getValue(); },
        [] { CIMInstance("C").identical(CIMInstance()); },
        [] { CIMInstance().clone(); },
    };
    for (size_t i = 0; i < std::size(uses); i++)
    {
        // The trace records the index, so a failure names the use that did not throw.
        SCOPED_TRACE(i);
        EXPECT_THROW(uses[i](), UninitializedObjectException);
    }
    EXPECT_TRUE(CIMInstance().isUninitialized());
    EXPECT_FALSE(CIMInstance("C").isUninitialized());
    // A null CIMName as class name is refused; the braces make this an object construction and not
    // a function declaration.
    EXPECT_THROW(CIMInstance{CIMName()}, UninitializedObjectException);
}

TEST(Elements, ConstructionChecks)
{
    // A reference class name or an array size has to match the value: a String scalar with either
    // is a mismatch, and an array of references is refused too, while the last line's null
    // reference with a class name is accepted.
    EXPECT_THROW(CIMProperty("P", CIMValue(String()), 0, "RefClass"), TypeMismatchException);
    EXPECT_THROW(CIMProperty("P", CIMValue(String()), 4), TypeMismatchException);
    EXPECT_THROW(CIMProperty("P", CIMValue(Array<CIMObjectPath>())), TypeMismatchException);
    // Parameters follow the same rule: an array size or a reference class on a scalar String
    // parameter is refused.
    EXPECT_THROW(CIMParameter("P", CIMTYPE_STRING, false, 3), TypeMismatchException);
    EXPECT_THROW(CIMParameter("P", CIMTYPE_STRING, false, 0, "RefClass"), TypeMismatchException);
    // Names containing a space, empty names and namespaces with an empty segment are all refused
    // at construction.
    EXPECT_THROW(CIMParamValue("not a name", CIMValue()), InvalidNameException);
    EXPECT_THROW(CIMName("bad name"), InvalidNameException);
    EXPECT_THROW(CIMName(""), InvalidNameException);
    EXPECT_THROW(CIMNamespaceName("root//cimv2"), InvalidNamespaceNameException);
    EXPECT_NO_THROW(CIMProperty("P", CIMValue(CIMTYPE_REFERENCE, false), 0, "RefClass"));
}

TEST(Names, CompareIgnoringCase)
{
    // CIMName equality ignores ASCII case, both against another name and against plain text.
    EXPECT_TRUE(CIMName("DeviceID") == CIMName("deviceid"));
    EXPECT_TRUE(CIMName("DeviceID") == "DEVICEID");
    // Names may begin with an underscore and hold non-ASCII bytes and digits; only the ASCII
    // letter differs in case here.
    EXPECT_TRUE(CIMName("_x\xC3\xA9" "9").equal(CIMName("_X\xC3\xA9" "9")));
    EXPECT_FALSE(CIMName("A") == CIMName("B"));
    // A leading slash is dropped from a namespace, so both spellings compare equal and getString
    // returns the form without it.
    EXPECT_TRUE(CIMNamespaceName("/root/CIMV2") == CIMNamespaceName("root/cimv2"));
    EXPECT_EQ(str(CIMNamespaceName("/root/cimv2").getString()), "root/cimv2");
    // A default CIMName is null, unlike an empty string, which construction refuses.
    EXPECT_TRUE(CIMName().isNull());
}

// Six properties carry Key true and cover string, boolean, numeric, datetime and reference types;
// Caption carries Key false and Owner references SM_Owner.
CIMClass deviceClass()
{
    CIMClass c("SM_Device", "CIM_LogicalDevice");
    c.addProperty(CIMProperty("CreationClassName", CIMValue(String())).addQualifier(keyQualifier()));
    c.addProperty(CIMProperty("DeviceID", CIMValue(String())).addQualifier(keyQualifier()));
    c.addProperty(CIMProperty("Enabled", CIMValue(Boolean())).addQualifier(keyQualifier()));
    c.addProperty(CIMProperty("Index", CIMValue(Uint16())).addQualifier(keyQualifier()));
    c.addProperty(CIMProperty("Since", CIMValue(CIMDateTime())).addQualifier(keyQualifier()));
    c.addProperty(CIMProperty("Owner", CIMValue(CIMObjectPath()), 0, "SM_Owner")
                      .addQualifier(keyQualifier()));
    c.addProperty(CIMProperty("Caption", CIMValue(String())).addQualifier(keyQualifier(false)));
    return c;
}

TEST(Class, KeysAndQualifiers)
{
    CIMClass c = deviceClass();
    Array<CIMName> keys;
    // getKeyNames keeps the class's property order, so the sixth key is Owner, and Caption, marked
    // Key false, is left out.
    c.getKeyNames(keys);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(str(keys[5].getString()), "Owner");
    EXPECT_TRUE(c.hasKeys());
    EXPECT_FALSE(c.isAbstract());
    // isAbstract reads the Abstract qualifier, so its result changes as soon as the qualifier is
    // added.
    c.addQualifier(CIMQualifier("Abstract", CIMValue(true)));
    EXPECT_TRUE(c.isAbstract());
    EXPECT_FALSE(c.isAssociation());
    EXPECT_EQ(str(c.getSuperClassName().getString()), "CIM_LogicalDevice");
    // A class path built here carries only the class name, with no host or namespace.
    EXPECT_EQ(str(c.getPath().toString()), "SM_Device");

    CIMMethod m("SetConfig", CIMTYPE_UINT32);
    m.addParameter(CIMParameter("Flag", CIMTYPE_UINT32));
    // Parameter names clash regardless of case, as property names do.
    EXPECT_THROW(m.addParameter(CIMParameter("flag", CIMTYPE_UINT8)), AlreadyExistsException);
    c.addMethod(m);
    // findMethod ignores case and returns an index, here 0 because SetConfig is the only method.
    EXPECT_EQ(c.findMethod("setconfig"), 0u);
    CIMClass copy = c.clone();
    EXPECT_TRUE(copy.identical(c));
    // A qualifier added to a parameter in the clone's method leaves the original's parameter
    // unchanged, so clone copies nested elements and identical compares them.
    copy.getMethod(0).getParameter(0).addQualifier(CIMQualifier("In", CIMValue(true)));
    EXPECT_FALSE(copy.identical(c));
    EXPECT_EQ(c.getMethod(0).getParameter(0).getQualifierCount(), 0u);

    // A class built from names alone has no properties and hence no keys.
    CIMConstClass bare("SM_NetworkAdapter", "CIM_NetworkAdapter");
    EXPECT_EQ(str(bare.getClassName().getString()), "SM_NetworkAdapter");
    EXPECT_EQ(str(bare.getSuperClassName().getString()), "CIM_NetworkAdapter");
    EXPECT_FALSE(bare.hasKeys());
}

TEST(Instance, BuildPathFromTheClassKeys)
{
    // The instance's names need not match the class's case or order, and a non-key property such
    // as Caption does not enter the path.
    CIMInstance inst("SM_Device");
    inst.addProperty(CIMProperty("Caption", CIMValue(String("not a key"))));
    inst.addProperty(CIMProperty("creationclassname", CIMValue(String("SM_Device"))));
    inst.addProperty(CIMProperty("DeviceID", CIMValue(String("dev \"1\""))));
    inst.addProperty(CIMProperty("Enabled", CIMValue(true)));
    inst.addProperty(CIMProperty("Index", CIMValue(Uint16(7))));
    inst.addProperty(CIMProperty("Since", CIMValue(CIMDateTime("20060101120000.000000+480"))));
    inst.addProperty(CIMProperty("Owner", CIMValue(CIMObjectPath(R"(SM_Owner.Name="o")"))));

    // buildPath takes key names from the class and values from the instance, matching names
    // regardless of case; keys keep the class's spelling, CreationClassName here, and come out
    // sorted by name, so Owner precedes Since although the class lists Since first.
    CIMObjectPath path = inst.buildPath(deviceClass());
    // Strings are quoted with inner quotes escaped, booleans and numbers are bare, the datetime is
    // quoted, and the reference is quoted with its own quotes escaped.
    EXPECT_EQ(str(path.toString()),
              R"(SM_Device.CreationClassName="SM_Device",DeviceID="dev \"1\"",Enabled=TRUE,)"
              R"(Index=7,Owner="SM_Owner.Name=\"o\"",Since="20060101120000.000000+480")");
    const Array<CIMKeyBinding>& keys = path.getKeyBindings();
    // Index 5 is Since, whose datetime gives a STRING binding.
    EXPECT_EQ(keys[2].getType(), CIMKeyBinding::BOOLEAN);
    EXPECT_EQ(keys[3].getType(), CIMKeyBinding::NUMERIC);
    EXPECT_EQ(keys[4].getType(), CIMKeyBinding::REFERENCE);
    EXPECT_EQ(keys[5].getType(), CIMKeyBinding::STRING);
    // The text form parses back to an equal path.
    EXPECT_EQ(path, CIMObjectPath(path.toString()));

    // A class without key properties gives a path without key bindings.
    CIMObjectPath bare = inst.buildPath(CIMConstClass("SM_NetworkAdapter", "CIM_NetworkAdapter"));
    EXPECT_EQ(str(bare.toString()), "SM_Device");
    EXPECT_EQ(bare.getKeyBindings().size(), 0u);

    // With a key property missing from the instance, buildPath throws instead of leaving the
    // binding out.
    inst.removeProperty(inst.findProperty("Index"));
    EXPECT_THROW(inst.buildPath(deviceClass()), NoSuchPropertyException);
}

TEST(PropertyList, NullIsNotEmpty)
{
    // A default list is null, which is distinct from an empty list, yet reports size 0 and
    // contains no name.
    CIMPropertyList all;
    EXPECT_TRUE(all.isNull());
    EXPECT_EQ(all.size(), 0u);
    EXPECT_FALSE(all.contains("Name"));

    CIMPropertyList none{Array<CIMName>()};
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(none.size(), 0u);

    Array<CIMName> names;
    names.append("EndTime");
    names.append("ShutdownType");
    CIMPropertyList two(names);
    EXPECT_EQ(two.size(), 2u);
    // contains matches names regardless of case, while indexing returns names as they were given.
    EXPECT_TRUE(two.contains("shutdowntype"));
    EXPECT_EQ(str(two[1].getString()), "ShutdownType");
    // clear returns the list to null, not to empty.
    two.clear();
    EXPECT_TRUE(two.isNull());
    // set rejects a name array that holds a null CIMName.
    names.append(CIMName());
    EXPECT_THROW(two.set(names), UninitializedObjectException);
}

TEST(Exceptions, StatusCodesAndTexts)
{
    // Each case pairs a lambda that throws one CIM exception class with the status code that class
    // must carry.
    struct Case
    {
        std::function<void()> raise;
        CIMStatusCode code;
    };
    const Case cases[] = {
        {[] { throw CIMOperationFailedException("m"); }, CIM_ERR_FAILED},
        {[] { throw CIMAccessDeniedException("m"); }, CIM_ERR_ACCESS_DENIED},
        {[] { throw CIMInvalidParameterException("m"); }, CIM_ERR_INVALID_PARAMETER},
        {[] { throw CIMInvalidClassException("m"); }, CIM_ERR_INVALID_CLASS},
        {[] { throw CIMObjectNotFoundException("m"); }, CIM_ERR_NOT_FOUND},
        {[] { throw CIMNotSupportedException("m"); }, CIM_ERR_NOT_SUPPORTED},
        {[] { throw CIMObjectAlreadyExistsException("m"); }, CIM_ERR_ALREADY_EXISTS},
        {[] { throw CIMPropertyNotFoundException("m"); }, CIM_ERR_NO_SUCH_PROPERTY},
        {[] { throw CIMMethodNotFoundException("m"); }, CIM_ERR_METHOD_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        // The trace shows the expected code's name, so a failure identifies its case.
        SCOPED_TRACE(cimStatusCodeName(c.code));
        try
        {
            c.raise();
        }
        catch (const CIMException& e)
        {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_EQ(str(e.getMessage()), "m");
        }
    }
    // cimStatusCodeToString gives the code's name followed by a description; an unknown code
    // yields text with its number, and cimStatusCodeName falls back to CIM_ERR_UNKNOWN.
    EXPECT_EQ(str(cimStatusCodeToString(CIM_ERR_NOT_FOUND)),
              "CIM_ERR_NOT_FOUND: The requested object could not be found");
    EXPECT_EQ(str(cimStatusCodeToString(CIM_ERR_METHOD_NOT_FOUND)),
              "CIM_ERR_METHOD_NOT_FOUND: The specified extrinsic method does not exist");
    EXPECT_EQ(str(cimStatusCodeToString(CIMStatusCode(99))), "Unrecognized CIM status code 99");
    EXPECT_STREQ(cimStatusCodeName(CIMStatusCode(-1)), "CIM_ERR_UNKNOWN");
}

// Derives from both provider interfaces, as the hardware-monitor base does.
class BothProvider : public CIMInstanceProvider, public CIMMethodProvider
{
public:
    // Counts terminate calls, so the test can see that tryTerminate reached it.
    int terminated = 0;

    void initialize(CIMOMHandle&) override {}
    void terminate() override { terminated++; }
    // The operations are overridden with empty bodies; only termination is observed.
    void getInstance(const OperationContext&, const CIMObjectPath&, const Boolean,
                     const Boolean, const CIMPropertyList&, InstanceResponseHandler&) override
    {
    }
    void enumerateInstances(const OperationContext&, const CIMObjectPath&, const Boolean,
                            const Boolean, const CIMPropertyList&,
                            InstanceResponseHandler&) override
    {
    }
    void enumerateInstanceNames(const OperationContext&, const CIMObjectPath&,
                                ObjectPathResponseHandler&) override
    {
    }
    void modifyInstance(const OperationContext&, const CIMObjectPath&, const CIMInstance&,
                        const Boolean, const CIMPropertyList&, ResponseHandler&) override
    {
    }
    void createInstance(const OperationContext&, const CIMObjectPath&, const CIMInstance&,
                        ObjectPathResponseHandler&) override
    {
    }
    void deleteInstance(const OperationContext&, const CIMObjectPath&, ResponseHandler&) override
    {
    }
    void invokeMethod(const OperationContext&, const CIMObjectPath&, const CIMName&,
                      const Array<CIMParamValue>&, MethodResultResponseHandler&) override
    {
    }
};

TEST(Provider, OneSharedBaseAndDefaultTryTerminate)
{
    BothProvider* provider = new BothProvider;
    CIMProvider* base = provider;  // unambiguous: the base is virtual
    // Both conversion paths land on the same CIMProvider address, so the two interfaces share one
    // base subobject.
    EXPECT_EQ(static_cast<CIMProvider*>(static_cast<CIMInstanceProvider*>(provider)),
              static_cast<CIMProvider*>(static_cast<CIMMethodProvider*>(provider)));
    // The default tryTerminate is expected to call terminate and report success.
    EXPECT_TRUE(base->tryTerminate());
    EXPECT_EQ(provider->terminated, 1);
    delete base;

    // A default CIMOMHandle has no server behind it, so an operation must fail with
    // CIM_ERR_NOT_SUPPORTED; returning normally is reported as a failure.
    CIMOMHandle handle;
    try
    {
        handle.enumerateInstanceNames(OperationContext(), "root/cimv2", "C");
        ADD_FAILURE() << "no server, yet the call returned";
    }
    catch (const CIMException& e)
    {
        EXPECT_EQ(e.getCode(), CIM_ERR_NOT_SUPPORTED);
    }
}

// Records what a provider hands over.
class RecordingHandler : public InstanceResponseHandler
{
public:
    std::string log;
    // Each callback appends one letter, and deliver also appends the class name, so the log
    // records the order of the calls.
    void processing() override { log += "p"; }
    void deliver(const CIMInstance& instance) override
    {
        log += "d" + str(instance.getClassName().getString());
    }
    void complete() override { log += "c"; }
};

TEST(Provider, ArrayDeliveryDeliversEachElement)
{
    RecordingHandler handler;
    Array<CIMInstance> instances;
    instances.append(CIMInstance("A"));
    instances.append(CIMInstance("B"));
    // Calling through the base reference makes the Array overload of deliver visible, since
    // RecordingHandler's own deliver hides it.
    InstanceResponseHandler& h = handler;
    h.processing();
    // The array overload is expected to call the single-instance deliver once per element in
    // order, giving dA then dB between p and c.
    h.deliver(instances);
    h.complete();
    EXPECT_EQ(handler.log, "pdAdBc");
}

TEST(Mutex, RecursiveAndExclusive)
{
    Mutex mutex;
    {
        // AutoMutex holds the lock for this block and releases it at the closing brace.
        AutoMutex outer(mutex);
        // The owner can lock again and try_lock again because the mutex is recursive; it is now
        // held three times.
        mutex.lock(pthread_self());
        EXPECT_TRUE(mutex.try_lock());
        bool otherGotIt = true;
        // Another thread's try_lock fails while this thread holds the mutex.
        std::thread other([&] { otherGotIt = mutex.try_lock(); });
        other.join();
        EXPECT_FALSE(otherGotIt);
        // The two unlocks balance the explicit lock and the try_lock; AutoMutex releases the
        // remaining hold at the end of the block.
        mutex.unlock();
        mutex.unlock();
    }
    bool otherGotIt = false;
    std::thread other([&] {
        // With every hold released, another thread acquires the mutex within the timeout and
        // releases it again.
        otherGotIt = mutex.timed_lock(1000);
        if (otherGotIt)
            mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(OperationContext, Containers)
{
    OperationContext context;
    context.insert(IdentityContainer("root"));
    // insert refuses a second container of the same kind; set replaces one instead.
    EXPECT_THROW(context.insert(IdentityContainer("other")), AlreadyExistsException);
    // The copy still reads root after set on the original, so the copy keeps its own containers.
    OperationContext copy = context;
    context.set(IdentityContainer("guest"));
    EXPECT_EQ(str(IdentityContainer(copy.get(IdentityContainer::NAME)).getUserName()), "root");
    EXPECT_EQ(str(IdentityContainer(context.get(IdentityContainer::NAME)).getUserName()), "guest");
    // After remove, contains reports false and get throws.
    context.remove(IdentityContainer::NAME);
    EXPECT_FALSE(context.contains(IdentityContainer::NAME));
    EXPECT_THROW(context.get(IdentityContainer::NAME), Exception);
}
}
