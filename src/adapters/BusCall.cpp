#include "adapters/BusCall.h"

#include "adapters/DetachedCall.h"

#include <QTimer>

#include <cerrno>
#include <mutex>
#include <string>

#include <systemd/sd-bus.h>

struct BusCall::Link
{
    std::mutex mutex;
    BusCall *owner;
};

namespace {

QString failureOf(int error, sd_bus_error *busError)
{
    if (!sd_bus_error_is_set(busError))
        sd_bus_error_set_errno(busError, error);
    return QString::fromUtf8(busError->name) + QStringLiteral(": ")
           + QString::fromUtf8(busError->message ? busError->message : "");
}

// The bus at the address, or the system bus, connected as a client of the bus.
int openBus(const std::string &address, sd_bus **bus)
{
    if (address.empty())
        return sd_bus_open_system(bus);
    int result = sd_bus_new(bus);
    if (result < 0)
        return result;
    if ((result = sd_bus_set_address(*bus, address.c_str())) < 0
        || (result = sd_bus_set_bus_client(*bus, 1)) < 0)
        return result;
    return sd_bus_start(*bus);
}

int appendArguments(sd_bus_message *call, const QVariantList &arguments)
{
    for (const QVariant &argument : arguments) {
        int result = 0;
        if (argument.typeId() == QMetaType::Bool) {
            const int truth = argument.toBool() ? 1 : 0;
            result = sd_bus_message_append_basic(call, 'b', &truth);
        } else {
            result =
                sd_bus_message_append_basic(call, 's', argument.toString().toUtf8().constData());
        }
        if (result < 0)
            return result;
    }
    return 0;
}

// The message's next argument, the content of a variant in its place; nothing for other types.
QVariant nextArgument(sd_bus_message *reply)
{
    char type = 0;
    const char *contents = nullptr;
    if (sd_bus_message_peek_type(reply, &type, &contents) <= 0)
        return {};
    switch (type) {
    case 'v':
        return sd_bus_message_enter_container(reply, 'v', contents) < 0 ? QVariant()
                                                                        : nextArgument(reply);
    case 's': {
        const char *text = nullptr;
        return sd_bus_message_read_basic(reply, 's', &text) < 0 ? QVariant()
                                                                : QVariant(QString::fromUtf8(text));
    }
    case 'b': {
        int truth = 0;
        return sd_bus_message_read_basic(reply, 'b', &truth) < 0 ? QVariant()
                                                                 : QVariant(truth != 0);
    }
    default: return {};
    }
}

// The call, made on the calling thread over a connection of its own. It blocks until the bus
// and the service have answered, or sd-bus's limits for connecting and replyLimit have passed.
BusCall::Answer callOnBus(
    const std::string &address, const BusCall::Method &method, std::chrono::milliseconds replyLimit)
{
    sd_bus *bus = nullptr;
    sd_bus_message *call = nullptr;
    sd_bus_message *reply = nullptr;
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    BusCall::Answer answer;
    int result = openBus(address, &bus);
    if (result >= 0)
        result = sd_bus_message_new_method_call(
            bus, &call, method.service, method.path, method.interface, method.member);
    if (result >= 0)
        result = appendArguments(call, method.arguments);
    if (result >= 0)
        result = sd_bus_call(bus, call,
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(replyLimit).count()),
            &busError, &reply);
    // No reply in time is D-Bus's NoReply, as libdbus and the bus itself name it.
    if (result == -ETIMEDOUT) {
        sd_bus_error_free(&busError);
        sd_bus_error_set_const(
            &busError, SD_BUS_ERROR_NO_REPLY, "keine Antwort innerhalb der Frist");
    }
    if (result < 0)
        answer.failure = failureOf(result, &busError);
    else
        answer.value = nextArgument(reply);
    sd_bus_error_free(&busError);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return answer;
}

} // namespace

BusCall::BusCall(QString busAddress, std::chrono::milliseconds replyLimit,
    std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_busAddress(std::move(busAddress))
    , m_replyLimit(replyLimit)
    , m_limit(limit)
    , m_link(std::make_shared<Link>())
{
    m_link->owner = this;
}

BusCall::~BusCall()
{
    // An answer that comes later has nobody to go to; one already posted goes with this object.
    const std::lock_guard lock(m_link->mutex);
    m_link->owner = nullptr;
}

std::shared_ptr<DetachedCall> BusCall::start(
    const Method &method, std::function<void(Answer)> done, Answer &refusal)
{
    if (m_overdue && !m_overdue->ended(std::chrono::milliseconds(0))) {
        refusal.failure = QStringLiteral("Systembus antwortet noch nicht auf die vorige Anfrage");
        return nullptr;
    }
    m_overdue.reset();
    auto thread = DetachedCall::start(
        [address = m_busAddress.toStdString(), method, replyLimit = m_replyLimit,
            done = std::move(done)] { done(callOnBus(address, method, replyLimit)); });
    if (!thread)
        refusal.failure = QStringLiteral("kein Thread für die Anfrage am Systembus");
    return thread;
}

BusCall::Answer BusCall::ask(const Method &method)
{
    // Written by the call's thread before it ends; read here only once it has.
    const auto outcome = std::make_shared<Answer>();
    Answer refusal;
    const auto thread = start(
        method, [outcome](Answer answer) { *outcome = std::move(answer); }, refusal);
    if (!thread)
        return refusal;
    if (!thread->ended(m_limit)) {
        m_overdue = thread;
        return noAnswer();
    }
    return *outcome;
}

void BusCall::send(const Method &method)
{
    const auto settled = std::make_shared<bool>(false); // used in this object's thread only
    Answer refusal;
    const auto thread = start(
        method,
        [link = m_link, settled](Answer answer) {
            const std::lock_guard lock(link->mutex);
            if (link->owner)
                QMetaObject::invokeMethod(
                    link->owner,
                    [owner = link->owner, settled, answer = std::move(answer)] {
                        owner->settle(*settled, answer);
                    },
                    Qt::QueuedConnection);
        },
        refusal);
    if (!thread) {
        emit answered(refusal);
        return;
    }
    QTimer::singleShot(m_limit, this, [this, settled, thread] {
        // A call that has just ended has its answer on the way.
        if (*settled || thread->ended(std::chrono::milliseconds(0)))
            return;
        m_overdue = thread;
        settle(*settled, noAnswer());
    });
}

void BusCall::settle(bool &settled, const Answer &answer)
{
    if (settled)
        return;
    settled = true;
    emit answered(answer);
}

BusCall::Answer BusCall::noAnswer() const
{
    return {{}, QStringLiteral("Systembus antwortet nicht innerhalb von %1 s")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count())};
}
