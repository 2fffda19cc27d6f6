#include "intake/CaptureFile.h"

#include "platform/OperatorPrompts.h"

#include <QFileInfo>

CaptureFile::CaptureFile(OperatorPrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_prompts(prompts)
{
}

QString CaptureFile::fileName() const
{
    return isOpen() ? QFileInfo(m_file.fileName()).fileName() : QString();
}

std::optional<QString> CaptureFile::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    // Unbuffered: each transmission reaches the system before the next one is decoded, and a
    // full disk is reported with the transmission that did not fit.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const QString reason = m_file.errorString();
        m_file.setFileName(QString());
        return reason;
    }
    emit openChanged(true, fileName());
    return std::nullopt;
}

void CaptureFile::close()
{
    if (!isOpen())
        return;
    m_file.close();
    m_file.setFileName(QString());
    emit openChanged(false, QString());
}

void CaptureFile::write(const QString &transmission)
{
    const QByteArray bytes = transmission.toLatin1();
    qsizetype written = 0;
    // The prompt lets other events run: the operator may close the file meanwhile.
    while (isOpen() && written < bytes.size()) {
        const qint64 done = m_file.write(bytes.constData() + written, bytes.size() - written);
        if (done > 0) {
            // A retry writes only what is still missing after a partial write.
            written += static_cast<qsizetype>(done);
            continue;
        }
        const auto answer = m_prompts.message(m_file.errorString(), OperatorPrompts::Icon::Critical,
            {OperatorPrompts::Button::Retry, OperatorPrompts::Button::Cancel});
        if (answer != OperatorPrompts::Button::Retry)
            close();
        m_file.unsetError();
    }
}
