// OperationContext.cpp - operation contexts and the response handler
// interfaces.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/OperationContext.h>
#include <Pegasus/Common/ResponseHandler.h>

// Keeps an ordered list of heap-allocated containers. Each is made by clone() and released by its
// own destroy(), and lookups match names exactly with String::equal, first match first. Copying a
// context clones every container. A ResponseHandler stores its own copy of a context. The array
// deliver overloads pass elements one by one to the single-item virtual.
PEGASUS_NAMESPACE_BEGIN

//
// OperationContext
//

OperationContext::Container::~Container() = default;

OperationContext::OperationContext() = default;

// _containers starts empty, so the clear() inside operator= has nothing to release.
OperationContext::OperationContext(const OperationContext& context)
{
    *this = context;
}

OperationContext::~OperationContext()
{
    clear();
}

// All clones are made before anything is released. If a clone throws, the finished copies are
// destroyed and the exception is rethrown, leaving this context unchanged.
OperationContext& OperationContext::operator=(const OperationContext& context)
{
    if (this == &context)
        return *this;
    std::vector<Container*> copies;
    copies.reserve(context._containers.size());
    try
    {
        for (const Container* c : context._containers)
            copies.push_back(c->clone());
    }
    catch (...)
    {
        for (Container* c : copies)
            c->destroy();
        throw;
    }
    clear();
    // After the swap, copies holds the emptied old vector, so nothing is released twice.
    _containers.swap(copies);
    return *this;
}

void OperationContext::clear()
{
    for (Container* c : _containers)
        c->destroy();
    _containers.clear();
}

// The reference stays valid only until that container is removed or the context is cleared or
// assigned.
const OperationContext::Container& OperationContext::get(const String& containerName) const
{
    for (const Container* c : _containers)
    {
        if (String::equal(c->getName(), containerName))
            return *c;
    }
    throw Exception("operation context has no container \"" + containerName + "\"");
}

Boolean OperationContext::contains(const String& containerName) const
{
    for (const Container* c : _containers)
    {
        if (String::equal(c->getName(), containerName))
            return true;
    }
    return false;
}

// Replacing means remove then insert, so the new container moves to the end of the list.
void OperationContext::set(const Container& container)
{
    if (contains(container.getName()))
        remove(container.getName());
    insert(container);
}

void OperationContext::insert(const Container& container)
{
    if (contains(container.getName()))
        throw AlreadyExistsException("container \"" + container.getName() + "\"");
    // Reserving first means push_back cannot throw after clone() has allocated, so the clone
    // cannot leak.
    _containers.reserve(_containers.size() + 1);
    _containers.push_back(container.clone());
}

void OperationContext::remove(const String& containerName)
{
    for (size_t i = 0; i < _containers.size(); i++)
    {
        if (String::equal(_containers[i]->getName(), containerName))
        {
            _containers[i]->destroy();
            // erase keeps the order of the remaining containers.
            _containers.erase(_containers.begin() + i);
            return;
        }
    }
    throw Exception("operation context has no container \"" + containerName + "\"");
}

const String IdentityContainer::NAME("IdentityContainer");

IdentityContainer::IdentityContainer(const OperationContext::Container& container)
{
    // Typically fed the result of get(IdentityContainer::NAME). Only the user name is copied.
    const IdentityContainer* p = dynamic_cast<const IdentityContainer*>(&container);
    if (p == nullptr)
        throw DynamicCastFailedException();
    _userName = p->_userName;
}

IdentityContainer::IdentityContainer(const String& userName) : _userName(userName)
{
}

String IdentityContainer::getName() const
{
    return NAME;
}

OperationContext::Container* IdentityContainer::clone() const
{
    // Allocated with new and paired with destroy(), which deletes it. The context never deletes
    // containers directly.
    return new IdentityContainer(*this);
}

void IdentityContainer::destroy()
{
    delete this;
}

String IdentityContainer::getUserName() const
{
    return _userName;
}

//
// Response handlers
//

ResponseHandler::ResponseHandler() = default;
ResponseHandler::ResponseHandler(const ResponseHandler& handler) = default;
ResponseHandler& ResponseHandler::operator=(const ResponseHandler& handler) = default;
ResponseHandler::~ResponseHandler() = default;

void ResponseHandler::setContext(const OperationContext& context)
{
    // Assignment clones every container of the given context.
    _context = context;
}

OperationContext ResponseHandler::getContext() const
{
    // Returns by value, so each call clones all stored containers.
    return _context;
}

// An empty array delivers nothing. Each element goes through the virtual single-instance deliver,
// so a subclass override sees every one.
void InstanceResponseHandler::deliver(const Array<CIMInstance>& instances)
{
    for (Uint32 i = 0; i < instances.size(); i++)
        deliver(instances[i]);
}

void ObjectPathResponseHandler::deliver(const Array<CIMObjectPath>& objectPaths)
{
    for (Uint32 i = 0; i < objectPaths.size(); i++)
        deliver(objectPaths[i]);
}

void MethodResultResponseHandler::deliverParamValue(const Array<CIMParamValue>& outParamValues)
{
    for (Uint32 i = 0; i < outParamValues.size(); i++)
        deliverParamValue(outParamValues[i]);
}

PEGASUS_NAMESPACE_END
