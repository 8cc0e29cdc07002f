// OperationContext.h - the context of a CIM operation: a set of named
// containers (for example the identity of the requesting user) that the
// server passes to providers.
#ifndef Pegasus_OperationContext_h
#define Pegasus_OperationContext_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

#include <vector>

PEGASUS_NAMESPACE_BEGIN

class OperationContext
{
public:
    // One piece of context, identified by its name.
    class Container
    {
    public:
        virtual ~Container();
        virtual String getName() const = 0;
        virtual Container* clone() const = 0;
        // Releases an object made by clone().
        virtual void destroy() = 0;
    };

    OperationContext();
    OperationContext(const OperationContext& context);
    ~OperationContext();
    OperationContext& operator=(const OperationContext& context);

    void clear();
    // Throws Exception when no container of that name is present.
    const Container& get(const String& containerName) const;
    Boolean contains(const String& containerName) const;
    // Replaces the container of the same name, or adds it.
    void set(const Container& container);
    // Throws AlreadyExistsException when a container of that name exists.
    void insert(const Container& container);
    // Throws Exception when no container of that name is present.
    void remove(const String& containerName);

private:
    std::vector<Container*> _containers;
};

// The name of the user on whose behalf the operation runs.
class IdentityContainer : public OperationContext::Container
{
public:
    static const String NAME;

    // Throws DynamicCastFailedException unless container is an
    // IdentityContainer.
    IdentityContainer(const OperationContext::Container& container);
    IdentityContainer(const String& userName);

    String getName() const override;
    OperationContext::Container* clone() const override;
    void destroy() override;

    String getUserName() const;

private:
    String _userName;
};

PEGASUS_NAMESPACE_END

#endif
