#pragma once

#include <QObject>
#include <QHash>
#include <QMutex>
#include <QSharedPointer>
#include <QWeakPointer>
#include <memory>
#include <utility>

// Process-wide registry of the objects that factories create; at its end it
// logs which of them were never destroyed.
class QtQObjectsTracker : public QObject
{
    Q_OBJECT
public:
    explicit QtQObjectsTracker(QObject* parent = nullptr);
    ~QtQObjectsTracker() override;

    static QSharedPointer<QtQObjectsTracker> instance();
    static void setInstance(const QWeakPointer<QtQObjectsTracker>& tracker);

    // The name pointer is stored, not copied (meta-object class names outlive it).
    void registerObject(QObject* obj, const char* name);
    void verifyNoObjectsLeft();

private slots:
    void onQObjectDestroyed(QObject* o);

private:
    QHash<QObject*, const char*> m_objects;
    static QWeakPointer<QtQObjectsTracker> s_instance;
    static QMutex s_mutex;
};

// Registers an object created by a factory with the installed tracker, if any.
template <class T>
T* trackQObject(T* object)
{
    if (object) {
        if (auto tracker = QtQObjectsTracker::instance())
            tracker->registerObject(object, T::staticMetaObject.className());
    }
    return object;
}

// The tracked-object factory family.
template <class T, class... Args>
QSharedPointer<T> makeTrackedQObject(Args&&... args)
{
    return QSharedPointer<T>(trackQObject(new T(std::forward<Args>(args)...)));
}

template <class T, class... Args>
std::unique_ptr<T> makeTrackedUniqueQObject(Args&&... args)
{
    return std::unique_ptr<T>(trackQObject(new T(std::forward<Args>(args)...)));
}
