#include "transfer/transfercontrol.h"

#include "config/runstate.h"
#include "config/siteconfig.h"
#include "transfer/ftpcommand.h"
#include "transfer/listingparser.h"
#include "util/fileutil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <sys/stat.h>

namespace krtp {

QString StateText(int state) {
    static const char* const texts[] = {
        "KRtp - Finding Host",
        "KRtp - Host found",
        "KRtp - Connecting to Host",
        "KRtp - CONNECTED!",
        "KRtp - Sending Request to Host",
        "KRtp - Request Sent to Host",
        "KRtp - Host is Responding",
        "KRtp - Host has Responded",
        "KRtp - Disconnecting",
        "KRtp - Disconnected",
        "KRtp - ** Communications Error **",
        "KRtp - Transfer Complete",
    };
    if (state < 1 || state > 12)
        return {};
    return QString::fromLatin1(texts[state - 1]);
}

namespace {

// The text a command the member cancelled ends with (no reply code goes with it).
QString CancelledText() {
    return QStringLiteral("The command was cancelled.");
}

const char kBusyText[] = "The transfer control is still executing a command.";
const char kControlInSettingsText[] =
    "The host, account name, password or proxy setting contains a control character; nothing was sent.";

void initCurlOnce() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(ok);
}

struct ConnectionSettings {
    QString host, user, password, proxy;
    bool useProxy = false;
    int tls = TransferControl::TlsRequire;
    QString caFile, pinnedKey;
    bool sftp = false;
    QString keyFile, passphrase, hostKey, knownHosts;
    bool operator==(const ConnectionSettings&) const = default;
};

// The host keys the member agreed to trust in this process (see TransferControl::TrustHostKey).
struct TrustedHostKeys {
    QMutex mutex;
    QStringList fingerprints;
    bool anyNewKey = false;

    bool trusts(const QString& fingerprint) {
        QMutexLocker lock(&mutex);
        return anyNewKey || fingerprints.contains(fingerprint);
    }
};

TrustedHostKeys& trustedHostKeys() {
    static TrustedHostKeys keys;
    return keys;
}

QString& keyPassphraseOfRun() {
    static QString passphrase;
    return passphrase;
}

// OpenSSH's way of showing a key: "SHA256:" and the unpadded base64 of the key blob's SHA-256.
QString KeyFingerprint(const curl_khkey* key) {
    if (!key || !key->key)
        return {};
    const QByteArray blob =
        key->len ? QByteArray(key->key, qsizetype(key->len)) : QByteArray::fromBase64(QByteArray(key->key));
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

struct Job {
    bool http = false;
    FtpCommand command;
    QString url;
    ConnectionSettings settings;
    QString currentFolder;
    QString localA; // absolute local path of GET/PUT, resolved on the caller's thread
    int connectSeconds = TransferControl::kDefaultConnectSeconds;
    int stallSeconds = TransferControl::kDefaultStallSeconds;
};

struct Result {
    bool ok = false;
    int hostKeyState = TransferControl::HostKeyUnchecked;
    QString hostKeyFingerprint;
    QByteArray reply;
    QString error;
    QString currentFolder;
    int replyCode = 0;
    qint64 listedSize = -1;       // "ls" of one file: the size the host lists, -1 when unknown
    bool staleConnection = false; // failed at once on a reused connection the host had closed
    int connections = 0;
    int commands = 0;
};

bool settingsHoldControlCharacter(const ConnectionSettings& s) {
    return HasControlCharacter(s.host) || HasControlCharacter(s.user) || HasControlCharacter(s.password) ||
           HasControlCharacter(s.proxy) || HasControlCharacter(s.caFile) ||
           HasControlCharacter(s.pinnedKey) || HasControlCharacter(s.keyFile) ||
           HasControlCharacter(s.hostKey) || HasControlCharacter(s.knownHosts);
}

QString ftpUrlBase(const QString& host) {
    return QStringLiteral("ftp://") + host + QLatin1Char('/');
}

// An absolute remote path as a URL path that libcurl passes unchanged to the host ("%2F" keeps it absolute).
QByteArray ftpUrl(const QString& host, const QString& absolutePath) {
    QByteArray url = ftpUrlBase(host).toUtf8() + "%2F";
    const QStringList segs = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < segs.size(); ++i) {
        if (i)
            url += '/';
        url += QUrl::toPercentEncoding(segs[i]);
    }
    return url;
}

// An absolute path on an SFTP host as a URL; a folder's URL ends in "/", which makes libcurl list it.
QByteArray sftpUrl(const QString& host, const QString& absolutePath, bool folder = false) {
    QByteArray url = "sftp://" + host.toUtf8();
    const QStringList segs = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& seg : segs)
        url += '/' + QUrl::toPercentEncoding(seg);
    if (folder || segs.isEmpty())
        url += '/';
    return url;
}

// A path argument of libcurl's SFTP quote commands: always quoted, so blanks stay in the name.
QString sftpQuoted(const QString& path) {
    QString quoted = path;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString baseName(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.endsWith(QLatin1Char('/')) && p.size() > 1)
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Runs jobs on its own thread. The FTP session is one libcurl easy handle driven through its own multi
// handle, whose connection cache keeps the control connection from command to command until QUIT;
// HTTP reads have a pair of their own.
class TransferWorker : public QObject {
public:
    TransferWorker(std::shared_ptr<std::atomic<bool>> cancel) : m_cancel(std::move(cancel)) {
        initCurlOnce();
    }
    ~TransferWorker() override {
        dropFtp();
        if (m_http)
            curl_easy_cleanup(m_http);
        if (m_httpMulti)
            curl_multi_cleanup(m_httpMulti);
    }

    std::function<void(int)> onState;
    std::function<void(qint64, qint64)> onProgress;

    Result run(const Job& job) {
        m_commands = 0;
        m_connections = 0;
        m_exchanges.clear();
        m_sftpJob = !job.http && job.settings.sftp;
        m_hostKeyState = TransferControl::HostKeyUnchecked;
        m_offeredKey.clear();
        Result r = job.http ? runHttp(job) : m_sftpJob ? runSftp(job) : runFtp(job);
        r.hostKeyState = m_hostKeyState;
        r.hostKeyFingerprint = m_offeredKey;
        r.commands = m_commands;
        r.connections = m_connections;
        return r;
    }

private:
    // ---- libcurl plumbing ----
    static size_t writeToBuffer(char* data, size_t size, size_t n, void* self) {
        static_cast<TransferWorker*>(self)->m_body.append(data, qsizetype(size * n));
        return size * n;
    }
    static size_t writeToFile(char* data, size_t size, size_t n, void* self) {
        auto* w = static_cast<TransferWorker*>(self);
        const qint64 want = qint64(size * n);
        return w->m_file && w->m_file->write(data, want) == want ? size * n : 0;
    }
    static size_t readFromFile(char* buffer, size_t size, size_t n, void* self) {
        auto* w = static_cast<TransferWorker*>(self);
        const qint64 got = w->m_file ? w->m_file->read(buffer, qint64(size * n)) : -1;
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }
    static size_t header(char* data, size_t size, size_t n, void* self) {
        auto* w = static_cast<TransferWorker*>(self);
        w->m_headers.append(QByteArray(data, qsizetype(size * n)).trimmed());
        return size * n;
    }
    static int progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow) {
        auto* w = static_cast<TransferWorker*>(self);
        if (w->m_cancel->load())
            return 1;
        const bool up = ultotal > 0 || ulnow > 0;
        const qint64 now = up ? ulnow : dlnow, total = up ? ultotal : dltotal;
        if (now != w->m_lastProgress && (w->m_progressTimer.elapsed() > 100 || (total > 0 && now == total))) {
            w->m_lastProgress = now;
            w->m_progressTimer.restart();
            if (w->onProgress)
                w->onProgress(now, total);
        }
        return 0;
    }
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto* w = static_cast<TransferWorker*>(self);
        if (type == CURLINFO_HEADER_OUT) {
            ++w->m_commands;
            w->sent(QByteArray(data, qsizetype(size)));
            w->advance(StateRequestSent);
        } else if (type == CURLINFO_HEADER_IN) {
            w->received(QByteArray(data, qsizetype(size)).trimmed());
            if (size >= 4 && std::memcmp(data, "220 ", 4) == 0) {
                ++w->m_greetings;
                w->advance(StateConnected);
                w->advance(StateRequesting);
            } else if (w->m_state >= StateRequestSent) {
                w->advance(StateReceivingResponse);
            }
        } else if (type == CURLINFO_TEXT && w->m_sftpJob) {
            // libcurl's only word on why the key file was not used (a wrong passphrase, say).
            static const QByteArray keyFailed = "SSH public key authentication failed: ";
            const QByteArray text(data, qsizetype(size));
            if (text.startsWith(keyFailed))
                w->m_keyRefusal = QString::fromUtf8(text.mid(keyFailed.size()).trimmed());
        } else if (type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT) {
            // SFTP has no greeting: data moving shows the session is up.
            if (w->m_sftpJob)
                w->advance(StateConnected);
            w->advance(StateReceivingResponse);
        }
        return 0;
    }

    // Adds the host's key to the known-hosts file as OpenSSH writes it: "[host]:port" unless the port is
    // 22 (libcurl's own writer leaves the port out, which would tie the key to every port of the host).
    bool storeHostKey(const curl_khkey* key) {
        if (!key || !key->key || !key->len)
            return false;
        const QByteArray blob(key->key, qsizetype(key->len));
        // The blob starts with the key type's name, as a length-prefixed string.
        if (blob.size() < 4)
            return false;
        const quint32 typeLength = (quint32(uchar(blob[0])) << 24) | (quint32(uchar(blob[1])) << 16) |
                                   (quint32(uchar(blob[2])) << 8) | quint32(uchar(blob[3]));
        if (typeLength == 0 || typeLength > quint32(blob.size() - 4))
            return false;
        const QUrl url(QStringLiteral("sftp://") + m_ftpSettings.host);
        const int port = url.port(22);
        const QByteArray name =
            port == 22 ? url.host().toUtf8() : "[" + url.host().toUtf8() + "]:" + QByteArray::number(port);
        QFile file(m_ftpSettings.knownHosts);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
            return false;
        QByteArray line = name + ' ' + blob.mid(4, qsizetype(typeLength)) + ' ' + blob.toBase64() + '\n';
        // A hand-edited file may lack its last line break.
        if (file.size() > 0 && file.seek(file.size() - 1) && file.peek(1) != "\n")
            line.prepend('\n');
        return file.write(line) == line.size() && file.flush();
    }

    // libcurl's known-hosts verdict on the host's key: a known key passes, a changed one never does,
    // and an unknown one only when the member trusted it, which stores it in the file.
    static int hostKeyVerdict(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match,
                              void* self) {
        auto* w = static_cast<TransferWorker*>(self);
        const QString fingerprint = KeyFingerprint(found);
        switch (match) {
        case CURLKHMATCH_OK:
            w->m_hostKeyState = TransferControl::HostKeyKnown;
            return CURLKHSTAT_FINE;
        case CURLKHMATCH_MISSING:
            if (!fingerprint.isEmpty() && trustedHostKeys().trusts(fingerprint) && w->storeHostKey(found)) {
                w->m_hostKeyState = TransferControl::HostKeyKnown;
                return CURLKHSTAT_FINE;
            }
            w->m_hostKeyState = TransferControl::HostKeyUnknown;
            break;
        default:
            w->m_hostKeyState = TransferControl::HostKeyChanged;
            break;
        }
        w->m_offeredKey = fingerprint;
        return CURLKHSTAT_REJECT;
    }

    // The commands of a job on the control connection, each with the host's final reply to it, so a
    // failure is judged by the reply to the command that failed, never by an earlier harmless refusal
    // (such as "500 EPSV not understood" before a fallback to PASV).
    struct Exchange {
        QByteArray verb;
        QByteArray reply;   // the final reply line (2xx to 5xx); empty while none came
        QByteArray command; // the whole command line as sent
    };

    void sent(const QByteArray& line) {
        const qsizetype blank = line.indexOf(' ');
        m_exchanges.append({(blank < 0 ? line.trimmed() : line.left(blank)).toUpper(), {}, line.trimmed()});
    }

    void received(const QByteArray& line) {
        // Final replies only: "ddd text"; "1xx" announces a transfer, "ddd-" continues a reply.
        if (line.size() < 3 || line[0] < '2' || line[0] > '5' || !std::isdigit(uchar(line[1])) ||
            !std::isdigit(uchar(line[2])) || (line.size() > 3 && line[3] != ' '))
            return;
        if (m_exchanges.size() > m_performStart && m_exchanges.last().reply.isEmpty())
            m_exchanges.last().reply = line;
        else
            m_unsolicited = line; // the greeting, or a reply nobody asked for
    }

    // The host's refusal of the command that failed: the final reply to the last command sent in
    // this transfer (the greeting when none was sent), when it is 4xx or 5xx.
    QByteArray refusal() const {
        QByteArray reply = m_unsolicited;
        for (qsizetype i = m_exchanges.size() - 1; i >= m_performStart; --i) {
            const QByteArray& verb = m_exchanges[i].verb;
            if (verb == "ABOR" || verb == "QUIT")
                continue;
            reply = m_exchanges[i].reply;
            break;
        }
        return reply.startsWith('4') || reply.startsWith('5') ? reply : QByteArray();
    }

    // Whether a command of this job may have changed something on the host: sent, and neither refused
    // nor cut off by the host's closing "421". Only a job for which this is false may run again.
    bool mayHaveActed() const {
        static const QByteArrayList harmless = {
            "USER", "PASS", "ACCT", "PWD",  "XPWD", "CWD",  "CDUP", "TYPE", "MODE", "STRU", "PASV",
            "EPSV", "PORT", "EPRT", "SIZE", "MDTM", "MLST", "MLSD", "LIST", "NLST", "RETR", "REST",
            "NOOP", "SYST", "FEAT", "OPTS", "STAT", "HELP", "RNFR", "AUTH", "PBSZ", "PROT", "ABOR"};
        for (const Exchange& e : m_exchanges) {
            if (e.reply.startsWith("421"))
                return false; // the host closes after a 421 and reads nothing more
            if (harmless.contains(e.verb))
                continue;
            if (e.reply.isEmpty() || e.reply.startsWith('2') || e.reply.startsWith('3'))
                return true;
        }
        return false;
    }

    // Emits the states between the current one and s, in order, never going back.
    void advance(int s) {
        if (s <= m_state)
            return;
        if (m_state < StateConnected && s > StateConnected)
            m_state = StateConnected; // connection states are only shown when a connection is made
        for (int k = m_state + 1; k <= s; ++k)
            if (onState)
                onState(k);
        m_state = s;
    }

    void prepare(CURL* h, const Job& job) {
        curl_easy_reset(h); // keeps the live connection
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
        m_errorBuffer[0] = 0;
        m_keyRefusal.clear();
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(job.connectSeconds));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(job.stallSeconds));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, debug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE,
                         job.settings.tls == TransferControl::TlsOff || job.settings.sftp ? 512L * 1024L
                                                                                          : 64L * 1024L);
        // An empty proxy also keeps libcurl from taking one from the environment.
        const QByteArray proxy = job.settings.useProxy ? job.settings.proxy.toUtf8() : QByteArray();
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
        if (job.settings.sftp && !job.http) {
            setUpSftp(h, job);
        } else {
            setUpTls(h, job);
        }
        if (!job.http && !job.settings.sftp) {
            curl_easy_setopt(h, CURLOPT_USERNAME, job.settings.user.toUtf8().constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, job.settings.password.toUtf8().constData());
            curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
            curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(job.stallSeconds));
            // Through a proxy every FTP command must work, so tunnel the connections.
            curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, job.settings.useProxy ? 1L : 0L);
        }
        m_headers.clear();
        m_body.clear();
        m_performStart = m_exchanges.size();
        m_unsolicited.clear();
        m_lastProgress = -1;
        m_progressTimer.start();
    }

    // The account's credentials and the host key check. Keys are never taken from the agent or from
    // ~/.ssh: only the site's own key file is offered.
    void setUpSftp(CURL* h, const Job& job) {
        const ConnectionSettings& s = job.settings;
        curl_easy_setopt(h, CURLOPT_USERNAME, s.user.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.toUtf8().constData());
        long auth = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        if (!s.keyFile.isEmpty()) {
            auth = CURLSSH_AUTH_PUBLICKEY | (s.password.isEmpty() ? 0L : auth);
            curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(s.keyFile).constData());
            curl_easy_setopt(h, CURLOPT_KEYPASSWD, s.passphrase.toUtf8().constData());
        }
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, auth);
        if (!s.hostKey.isEmpty()) {
            QString pin = s.hostKey.trimmed();
            if (pin.startsWith(QLatin1String("SHA256:"), Qt::CaseInsensitive))
                pin = pin.mid(7);
            curl_easy_setopt(h, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, pin.toLatin1().constData());
        } else {
            QDir().mkpath(QFileInfo(s.knownHosts).absolutePath());
            curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(s.knownHosts).constData());
            curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, hostKeyVerdict);
            curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, this);
        }
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(job.stallSeconds));
        curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, s.useProxy ? 1L : 0L);
    }

    // Certificates are always verified (libcurl's default); a named CA file replaces the system's store,
    // a pinned key replaces the chain check for a self-signed certificate (the host name is still
    // checked). Session reuse stays on: hosts such as vsftpd require it on the data connections.
    static void setUpTls(CURL* h, const Job& job) {
        const ConnectionSettings& s = job.settings;
        if (!s.caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(s.caFile).constData());
        if (!s.pinnedKey.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, s.pinnedKey.toUtf8().constData());
            if (s.caFile.isEmpty())
                curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        }
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 1L);
        if (job.http)
            return;
        const long use = s.tls == TransferControl::TlsRequire ? long(CURLUSESSL_ALL)
                         : s.tls == TransferControl::TlsTry   ? long(CURLUSESSL_TRY)
                                                              : long(CURLUSESSL_NONE);
        curl_easy_setopt(h, CURLOPT_USE_SSL, use);
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        // TLS 1.2 exactly: with TLS 1.3, a data connection after the first one on a kept session is not
        // a resumed session for vsftpd, which then refuses it ("522 ... session reuse required").
        curl_easy_setopt(h, CURLOPT_SSLVERSION,
                         long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    }

    // Runs one transfer on the session's multi handle, which keeps the connection between commands.
    // The wait is at most 10 ms at a time: curl_easy_perform's own one-second wait can stall on a
    // step that arms no timer (seen when a passive data connection is started).
    static CURLcode drive(CURL* h, CURLM* multi) {
        if (curl_multi_add_handle(multi, h) != CURLM_OK)
            return CURLE_FAILED_INIT;
        CURLcode rc = CURLE_OK;
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (running && curl_multi_poll(multi, nullptr, 0, 10, nullptr) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
                rc = msg->data.result;
        curl_multi_remove_handle(multi, h);
        return rc;
    }

    bool perform(CURL* h, Result& r) {
        if (m_sftpJob && h == m_ftp)
            return performSftp(h, r);
        const int greetingsBefore = m_greetings;
        const CURLcode rc = drive(h, h == m_ftp ? m_ftpMulti : m_httpMulti);
        // A new control connection shows as the host's greeting (data connections have none).
        m_lastReused = m_greetings == greetingsBefore;
        m_connections += m_greetings - greetingsBefore;
        if (rc == CURLE_OK)
            return true;
        const bool cancelled = rc == CURLE_ABORTED_BY_CALLBACK && m_cancel->load();
        if (cancelled)
            return fail(r, CancelledText(), 0, rc);
        // A host refusing "AUTH TLS" fails the session for want of TLS, not for that refusal.
        const QByteArray refused = rc == CURLE_USE_SSL_FAILED ? QByteArray() : refusal();
        if (!refused.isEmpty())
            return fail(r, QString::fromUtf8(refused), refused.left(3).toInt(), rc);
        return fail(r, describe(rc), 0, rc);
    }

    // Ends a failed command with its error text and, when the host refused it, the reply code.
    bool fail(Result& r, const QString& error, int replyCode, CURLcode rc = CURLE_OK) {
        r.ok = false;
        r.error = error;
        r.replyCode = replyCode;
        // 421: the host is closing the connection (it says so when it drops an idle session).
        if ((r.replyCode == 0 || r.replyCode == 421) && m_ftp) {
            // The connection is gone or unusable: drop it, so the next command connects afresh
            // instead of reusing a dead socket from libcurl's cache. The command runs again on the new
            // connection only when it cannot have reached the host: a repeated delete or rename would
            // report a failure for what was done, or do it twice.
            r.staleConnection = m_lastReused && m_sessionOpen &&
                                (r.replyCode == 421 || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR ||
                                 rc == CURLE_GOT_NOTHING || rc == CURLE_FTP_WEIRD_SERVER_REPLY ||
                                 rc == CURLE_WEIRD_SERVER_REPLY) &&
                                !mayHaveActed();
            // A cancel is the member's own doing, not a lost connection.
            if (m_lastReused && m_sessionOpen && !r.staleConnection && r.replyCode == 0 &&
                rc != CURLE_ABORTED_BY_CALLBACK)
                r.error +=
                    QStringLiteral(" (the connection was lost after the command was sent: the host may "
                                   "have carried it out)");
            dropFtp();
        }
        return false;
    }

    // Ends the FTP session: its connections live in the multi handle's cache, which says QUIT
    // to the host on an open connection when cleaned up.
    void dropFtp() {
        if (m_ftp)
            curl_easy_cleanup(m_ftp);
        if (m_ftpMulti)
            curl_multi_cleanup(m_ftpMulti);
        m_ftp = nullptr;
        m_ftpMulti = nullptr;
        m_sessionOpen = false;
        m_sftpHome.clear();
    }

    // libcurl's own words, below what the member is told.
    static QString detail(const QString& text) {
        return text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n(") + text + QLatin1Char(')');
    }

    // libcurl's description of a failure the host did not answer with a refusal; for TLS failures
    // the cause in words a member can act on.
    QString describe(CURLcode rc) const {
        QString text = QString::fromUtf8(m_errorBuffer);
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(rc));
        switch (rc) {
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral(
                "The host does not offer TLS (FTPS), which this site requires: nothing was "
                "sent to it, not even the account name. Ask the host to enable FTPS, or set "
                "FtpTls to \"try\" or \"off\" in the site settings if you accept sending the "
                "password in clear.");
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("The host's certificate is not trusted (") + text +
                   QStringLiteral(
                       "). Nothing was sent. If the site uses a certificate of its own, name its CA "
                       "file (FtpTlsCaFile) or pin its public key (FtpTlsPinnedKey) in the site "
                       "settings.");
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return QStringLiteral(
                "The host's public key is not the one pinned in the site settings "
                "(FtpTlsPinnedKey). Nothing was sent. If the host's certificate was renewed "
                "with a new key, pin the new key; otherwise someone may be between you and the "
                "host.");
        case CURLE_SSL_CACERT_BADFILE:
            return QStringLiteral("The CA file named in the site settings (FtpTlsCaFile) cannot be read (") +
                   text + QStringLiteral(").");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("The secure connection to the host failed (") + text + QLatin1Char(')');
        // A host that cannot be reached, in words a member can act on; libcurl's text is the detail.
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("The site's host could not be found: its name is unknown to the network. "
                                  "Check your Internet connection and the site's address in the site "
                                  "settings.") +
                   detail(text);
        case CURLE_COULDNT_RESOLVE_PROXY:
            return QStringLiteral("The proxy server could not be found: its name is unknown to the network. "
                                  "Check the proxy settings of the login window.") +
                   detail(text);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("The site's host could not be reached: nothing answered at its address. "
                                  "It may be down for a while, or your Internet connection or a firewall "
                                  "may be in the way. Please try again later.") +
                   detail(text);
        default:
            break;
        }
        if (rc == CURLE_OPERATION_TIMEDOUT)
            text = QStringLiteral("The host did not answer in time (") + text + QLatin1Char(')');
        return text;
    }

    CURL* ftpHandle(const Job& job) {
        if (m_ftp && !(job.settings == m_ftpSettings))
            dropFtp();
        if (!m_ftp) {
            m_ftp = curl_easy_init();
            m_ftpMulti = curl_multi_init();
            m_ftpSettings = job.settings;
            m_sessionOpen = false;
        }
        return m_ftp;
    }

    void begin(bool connectionExpected) {
        m_state = 0;
        if (connectionExpected) {
            advance(StateConnecting);
        } else {
            m_state = StateConnected;
            advance(StateRequesting);
        }
    }

    // Control-connection commands only; the host's reply lines end up in m_headers.
    bool quote(const Job& job, const QStringList& commands, Result& r) {
        CURL* h = ftpHandle(job);
        begin(!m_sessionOpen);
        prepare(h, job);
        // "*": libcurl goes on after a refusal instead of closing the connection; the replies are
        // judged below, so a refused "delete X.backup" costs no new login.
        curl_slist* list = nullptr;
        for (const QString& c : commands)
            list = curl_slist_append(list, (QLatin1Char('*') + c).toUtf8().constData());
        const QByteArray url = ftpUrlBase(job.settings.host).toUtf8();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_QUOTE, list);
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        const bool ok = perform(h, r); // may drop the handle; the next prepare() clears the list from it
        curl_slist_free_all(list);
        if (!ok)
            return false;
        m_sessionOpen = true;
        // Each command is judged by its own reply; the first refusal counts. libcurl may send commands
        // of its own after the quoted ones (a CWD back to the URL's folder after a file transfer), so
        // the last replies need not be ours.
        qsizetype from = m_performStart;
        for (const QString& c : commands) {
            const QByteArray sentLine = c.toUtf8();
            while (from < m_exchanges.size() && m_exchanges[from].command != sentLine)
                ++from;
            if (from == m_exchanges.size())
                return fail(r, QStringLiteral("No reply from the host to ") + c, 0);
            const QByteArray& reply = m_exchanges[from++].reply;
            if (reply.startsWith('4') || reply.startsWith('5'))
                return fail(r, QString::fromUtf8(reply), reply.left(3).toInt());
        }
        return true;
    }

    // A listing over the data connection (MLSD, LIST); the text ends up in m_body. With enterFirst
    // the host enters that folder before the request.
    bool listing(const Job& job, const QString& request, Result& r, const QString& enterFirst = {}) {
        CURL* h = ftpHandle(job);
        begin(!m_sessionOpen);
        prepare(h, job);
        const QByteArray url = ftpUrlBase(job.settings.host).toUtf8();
        const QByteArray req = request.toUtf8();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.constData());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToBuffer);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_slist* enter = nullptr;
        if (!enterFirst.isEmpty())
            enter = curl_slist_append(enter, (QStringLiteral("CWD ") + enterFirst).toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_QUOTE, enter);
        const bool ok = perform(h, r);
        curl_slist_free_all(enter);
        if (ok)
            m_sessionOpen = true;
        return ok;
    }

    static bool unsupported(const QString& error) {
        return error.startsWith(QLatin1String("500")) || error.startsWith(QLatin1String("502")) ||
               error.startsWith(QLatin1String("504"));
    }

    // Hosts without MLSD/MLST: a Unix-style LIST of the path (a file lists as itself).
    // The folder is entered and listed without an argument: hosts such as vsftpd read the argument of
    // LIST as a wildcard pattern, so "{x}.txt" or "b*c.txt" would list other names or none.
    bool listPlain(const Job& job, const QString& folder, Result& r) {
        r.ok = true;
        r.error.clear();
        if (!listing(job, QStringLiteral("LIST"), r, folder))
            return false;
        r.reply = FormatUnixListing(m_body);
        return true;
    }

    // One name on a host without MLST: its folder's listing, compared name by name.
    bool listPlainEntry(const Job& job, const QString& path, Result& r) {
        return listEntry(path, r, [&](const QString& folder) { return listPlain(job, folder, r); });
    }

    // "ls" of one name by its folder's listing (list(folder) leaves the reply and the raw body): the
    // folder's content when it is a folder, else the name with its listed size.
    template <typename ListFolder> bool listEntry(const QString& path, Result& r, ListFolder list) {
        if (path == QLatin1String("/"))
            return list(path);
        const QString name = baseName(path);
        const QString folder = ResolveRemotePath(path, QStringLiteral(".."));
        if (!list(folder))
            return false;
        for (const QString& entry :
             QString::fromUtf8(r.reply).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (entry == name + QLatin1Char('/'))
                return list(path);
            if (entry == name) {
                r.listedSize = ListedSize(m_body, name.toUtf8());
                r.reply = name.toUtf8() + "\r\n";
                return true;
            }
        }
        r.reply.clear();
        // As a host with MLST answers for a missing name.
        return fail(r, QStringLiteral("550 ") + path + QStringLiteral(": not in the folder's listing."), 550);
    }

    // After a failed MLSD/MLST: true when the host does not know the command, which is then not
    // tried again in this session's lifetime.
    bool mlsxUnsupported(const Result& r) {
        if (!unsupported(r.error))
            return false;
        m_noMlsd = true;
        return true;
    }

    bool listFolder(const Job& job, const QString& folder, Result& r) {
        if (!m_noMlsd) {
            if (listing(job, QStringLiteral("MLSD ") + folder, r)) {
                r.reply = FormatMachineListing(m_body);
                return true;
            }
            if (!mlsxUnsupported(r))
                return false;
        }
        return listPlain(job, folder, r);
    }

    bool ls(const Job& job, Result& r) {
        if (job.command.args.isEmpty())
            return listFolder(job, job.currentFolder, r);
        const QString path = ResolveRemotePath(job.currentFolder, job.command.args[0]);
        if (!m_noMlsd) {
            if (quote(job, {QStringLiteral("MLST ") + path}, r)) {
                // The facts line is the one reply line that does not start with a reply code.
                QByteArray type;
                QString name;
                for (const QByteArray& line : m_headers)
                    if (!line.isEmpty() && !std::isdigit(uchar(line[0])) &&
                        ParseMachineListingLine(line.trimmed(), type, name)) {
                        r.listedSize = ListedSize(line.trimmed(), baseName(path).toUtf8());
                        break;
                    }
                if (type == "dir" || type == "cdir")
                    return listFolder(job, path, r);
                // The host's spelling of the name when it is a plain one, else the name asked for.
                const QByteArray listed = baseName(name).toUtf8();
                r.reply = (IsPlainEntryName(listed) ? listed : baseName(path).toUtf8()) + "\r\n";
                return true;
            }
            if (!mlsxUnsupported(r))
                return false;
        }
        return listPlainEntry(job, path, r);
    }

    static bool localFailure(Result& r, const QString& error) {
        r.ok = false;
        r.error = error;
        return false;
    }

    // The session's handle, set up for one file transfer to or from remote.
    CURL* fileTransfer(const Job& job, const QString& remote) {
        CURL* h = ftpHandle(job);
        begin(!m_sessionOpen);
        prepare(h, job);
        const QByteArray url = job.settings.sftp ? sftpUrl(job.settings.host, m_sftpHome + remote)
                                                 : ftpUrl(job.settings.host, remote);
        curl_easy_setopt(h, CURLOPT_URL, url.constData()); // libcurl copies it
        return h;
    }

    bool get(const Job& job, Result& r) {
        const QString remote = ResolveRemotePath(job.currentFolder, job.command.args[0]);
        const QString local = job.localA;
        const QString cannotWrite = QStringLiteral("Cannot write ") + local + QStringLiteral(": ");
        // Write beside the target and move into place only when complete, so a failed download never
        // leaves a partial or empty file under the real name.
        QTemporaryFile tmp(QFileInfo(local).absolutePath() + QStringLiteral("/.krtp-XXXXXX.part"));
        if (!tmp.open())
            return localFailure(r, cannotWrite + tmp.errorString());
        CURL* h = fileTransfer(job, remote);
        // Skips the SIZE round trip before each download; progress then reports no total.
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        m_file = &tmp;
        const bool ok = perform(h, r);
        m_file = nullptr;
        if (!ok)
            return false;
        m_sessionOpen = true;
        if (!tmp.flush())
            return localFailure(r, cannotWrite + tmp.errorString());
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(tmp.handle(), 0666 & ~mask);
        tmp.close();
        if (::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(local).constData()) !=
            0)
            return localFailure(r, cannotWrite + QString::fromLocal8Bit(strerror(errno)));
        tmp.setAutoRemove(false);
        return true;
    }

    bool put(const Job& job, Result& r) {
        const QString local = job.localA;
        const QString remote =
            ResolveRemotePath(job.currentFolder, job.command.args.size() > 1 ? job.command.args[1]
                                                                             : baseName(job.command.args[0]));
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            return localFailure(r, QStringLiteral("Cannot read ") + local + QStringLiteral(": ") +
                                       file.errorString());
        CURL* h = fileTransfer(job, remote);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        m_file = &file;
        const bool ok = perform(h, r);
        m_file = nullptr;
        if (!ok)
            return false;
        m_sessionOpen = true;
        // A file that shrank while it was read is not the file that was meant.
        curl_off_t sent = 0;
        if (curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK &&
            sent != curl_off_t(file.size()))
            return localFailure(r, QStringLiteral("Only ") + QString::number(qint64(sent)) +
                                       QStringLiteral(" of ") + QString::number(file.size()) +
                                       QStringLiteral(" bytes of ") + local + QStringLiteral(" were sent."));
        return true;
    }

    // QUIT and PWD, the same for every protocol: true when job was one of them, with r its result.
    bool sessionCommand(const Job& job, Result& r) {
        r.ok = true;
        r.currentFolder = job.currentFolder;
        if (job.command.verb == QLatin1String("QUIT")) {
            if (m_ftp) {
                m_state = StateConnected;
                advance(StateDisconnecting);
                dropFtp();
                advance(StateDisconnected);
            }
            r.currentFolder = QStringLiteral("/");
            return true;
        }
        if (job.command.verb == QLatin1String("PWD")) {
            r.reply = job.currentFolder.toUtf8();
            return true;
        }
        return false;
    }

    Result runFtp(const Job& job) {
        Result r = runFtpOnce(job);
        // A connection the host closed while idle fails the first command sent on it before the host
        // could act on it; run that command once more on a new connection.
        if (r.staleConnection)
            r = runFtpOnce(job);
        return r;
    }

    Result runFtpOnce(const Job& job) {
        Result r;
        if (sessionCommand(job, r))
            return r;
        const QString verb = job.command.verb;
        const QStringList& a = job.command.args;
        auto path = [&](int i) { return ResolveRemotePath(job.currentFolder, a[i]); };
        if (verb == QLatin1String("CD") || verb == QLatin1String("CDUP")) {
            const QString target = verb == QLatin1String("CD")
                                       ? path(0)
                                       : ResolveRemotePath(job.currentFolder, QStringLiteral(".."));
            if (quote(job, {QStringLiteral("CWD ") + target}, r))
                r.currentFolder = target;
            return r;
        }
        if (verb == QLatin1String("LS")) {
            ls(job, r);
            return r;
        }
        if (verb == QLatin1String("DIR")) {
            if (listing(job,
                        a.isEmpty() ? QStringLiteral("LIST ") + job.currentFolder
                                    : QStringLiteral("LIST ") + path(0),
                        r))
                r.reply = m_body;
            return r;
        }
        if (verb == QLatin1String("GET")) {
            get(job, r);
            return r;
        }
        if (verb == QLatin1String("PUT")) {
            put(job, r);
            return r;
        }
        if (verb == QLatin1String("DELETE")) {
            quote(job, {QStringLiteral("DELE ") + path(0)}, r);
            return r;
        }
        if (verb == QLatin1String("RENAME")) {
            quote(job, {QStringLiteral("RNFR ") + path(0), QStringLiteral("RNTO ") + path(1)}, r);
            return r;
        }
        if (verb == QLatin1String("MKDIR")) {
            quote(job, {QStringLiteral("MKD ") + path(0)}, r);
            return r;
        }
        if (verb == QLatin1String("RMDIR")) {
            quote(job, {QStringLiteral("RMD ") + path(0)}, r);
            return r;
        }
        if (verb == QLatin1String("SIZE")) {
            // Hosts answer SIZE in binary mode only.
            if (quote(job, {QStringLiteral("TYPE I"), QStringLiteral("SIZE ") + path(0)}, r)) {
                for (const QByteArray& line : m_headers)
                    if (line.startsWith("213 "))
                        r.reply = line.mid(4).trimmed();
            }
            return r;
        }
        r.ok = false;
        r.error = QStringLiteral("Unknown command: ") + verb;
        return r;
    }

    // ---- SFTP ----
    // Every verb as libcurl's SFTP offers it: transfers and listings by URL, the rest as its quote
    // commands (rm, rename, mkdir, rmdir). libcurl keeps the SSH connection in the multi handle's cache
    // from command to command, as for FTP.

    Result runSftp(const Job& job) {
        Result r = runSftpOnce(job);
        // A connection the host dropped while idle fails the next command; one that only reads runs
        // again on a new connection, one that changes something would risk doing it twice.
        if (r.staleConnection)
            r = runSftpOnce(job);
        return r;
    }

    Result runSftpOnce(const Job& job) {
        Result r;
        if (sessionCommand(job, r))
            return r;
        const QString verb = job.command.verb;
        const QStringList& a = job.command.args;
        auto path = [&](int i) { return ResolveRemotePath(job.currentFolder, a[i]); };
        static const QStringList reading = {QStringLiteral("CD"),  QStringLiteral("CDUP"),
                                            QStringLiteral("LS"),  QStringLiteral("DIR"),
                                            QStringLiteral("GET"), QStringLiteral("SIZE")};
        m_sftpReadOnly = reading.contains(verb);
        if (!sftpHome(job, r))
            return r;
        if (verb == QLatin1String("CD") || verb == QLatin1String("CDUP")) {
            // A folder is entered when it can be listed.
            const QString target = verb == QLatin1String("CD")
                                       ? path(0)
                                       : ResolveRemotePath(job.currentFolder, QStringLiteral(".."));
            if (sftpList(job, target, r)) {
                r.reply.clear();
                r.currentFolder = target;
            }
        } else if (verb == QLatin1String("LS")) {
            if (a.isEmpty())
                sftpList(job, job.currentFolder, r);
            else
                listEntry(path(0), r, [&](const QString& folder) { return sftpList(job, folder, r); });
        } else if (verb == QLatin1String("DIR")) {
            if (sftpList(job, a.isEmpty() ? job.currentFolder : path(0), r))
                r.reply = m_body;
        } else if (verb == QLatin1String("GET")) {
            get(job, r);
        } else if (verb == QLatin1String("PUT")) {
            put(job, r);
        } else if (verb == QLatin1String("DELETE")) {
            sftpQuote(job, QStringLiteral("rm ") + sftpQuoted(m_sftpHome + path(0)), r);
        } else if (verb == QLatin1String("RENAME")) {
            sftpQuote(job,
                      QStringLiteral("rename ") + sftpQuoted(m_sftpHome + path(0)) + QLatin1Char(' ') +
                          sftpQuoted(m_sftpHome + path(1)),
                      r);
        } else if (verb == QLatin1String("MKDIR")) {
            sftpQuote(job, QStringLiteral("mkdir ") + sftpQuoted(m_sftpHome + path(0)), r);
        } else if (verb == QLatin1String("RMDIR")) {
            sftpQuote(job, QStringLiteral("rmdir ") + sftpQuoted(m_sftpHome + path(0)), r);
        } else if (verb == QLatin1String("SIZE")) {
            // SFTP has no SIZE: the size the folder's listing gives.
            if (listEntry(path(0), r, [&](const QString& folder) { return sftpList(job, folder, r); })) {
                if (r.listedSize < 0)
                    refused(r, QStringLiteral("550 ") + path(0) + QStringLiteral(": not a plain file."), 550);
                else
                    r.reply = QByteArray::number(r.listedSize);
            }
        } else {
            r.ok = false;
            r.error = QStringLiteral("Unknown command: ") + verb;
        }
        return r;
    }

    // The folder the account starts in, which is the site's "/": asked once per connection with
    // libcurl's "pwd" on the URL "~/" (libcurl's name for that folder).
    bool sftpHome(const Job& job, Result& r) {
        CURL* h = ftpHandle(job);
        if (m_sessionOpen)
            return true;
        begin(true);
        prepare(h, job);
        const QByteArray url = "sftp://" + job.settings.host.toUtf8() + "/~/";
        curl_slist* list = curl_slist_append(nullptr, "pwd");
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_QUOTE, list);
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        const bool ok = perform(h, r);
        curl_slist_free_all(list);
        if (!ok)
            return false;
        for (const QByteArray& line : m_headers) {
            const qsizetype first = line.indexOf('"'), last = line.lastIndexOf('"');
            if (line.startsWith("257 ") && first > 0 && last > first) {
                m_sftpHome = QString::fromUtf8(line.mid(first + 1, last - first - 1));
                while (m_sftpHome.endsWith(QLatin1Char('/')))
                    m_sftpHome.chop(1);
                m_sessionOpen = true;
                return true;
            }
        }
        refused(r, QStringLiteral("The host did not say which folder the account starts in."), 0);
        dropFtp();
        return false;
    }

    // One of libcurl's SFTP quote commands, with the paths already made absolute.
    bool sftpQuote(const Job& job, const QString& command, Result& r) {
        CURL* h = ftpHandle(job);
        begin(!m_sessionOpen);
        prepare(h, job);
        const QByteArray url = sftpUrl(job.settings.host, m_sftpHome, true);
        curl_slist* list = curl_slist_append(nullptr, command.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_QUOTE, list);
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        ++m_commands;
        const bool ok = perform(h, r);
        curl_slist_free_all(list);
        return ok;
    }

    // A folder's listing: the raw lines (OpenSSH's "ls -l" style) in m_body, the names in the reply.
    bool sftpList(const Job& job, const QString& folder, Result& r) {
        CURL* h = ftpHandle(job);
        begin(!m_sessionOpen);
        prepare(h, job);
        const QByteArray url = sftpUrl(job.settings.host, m_sftpHome + folder, true);
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToBuffer);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        ++m_commands;
        if (!perform(h, r))
            return false;
        r.ok = true;
        r.error.clear();
        r.reply = FormatUnixListing(m_body);
        return true;
    }

    // A failed SFTP command, without the FTP session's handling of lost control connections.
    static bool refused(Result& r, const QString& error, int replyCode) {
        r.ok = false;
        r.error = error;
        r.replyCode = replyCode;
        return false;
    }

    // Reply codes as an FTP host would give them, for what the SFTP host refused: callers tell a
    // refusal (the host answered) from a lost connection by them.
    static int sftpRefusalCode(CURLcode rc, const QString& text) {
        switch (rc) {
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_QUOTE_ERROR:
            return 550;
        case CURLE_REMOTE_DISK_FULL:
            return 452;
        case CURLE_REMOTE_FILE_EXISTS:
            return 553;
        case CURLE_SSH: {
            // libcurl marks an SFTP status from the host as "(status/-31)".
            static const QRegularExpression status(QStringLiteral("\\(\\d+/-31\\)$"));
            return status.match(text).hasMatch() ? 550 : 0;
        }
        default:
            return 0;
        }
    }

    bool performSftp(CURL* h, Result& r) {
        const CURLcode rc = drive(h, m_ftpMulti);
        long connects = 0;
        curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
        m_lastReused = connects == 0;
        m_connections += int(connects);
        if (rc == CURLE_OK) {
            advance(StateConnected);
            advance(StateResponseReceived);
            return true;
        }
        if (rc == CURLE_ABORTED_BY_CALLBACK && m_cancel->load()) {
            refused(r, CancelledText(), 0);
            dropFtp();
            return false;
        }
        const QString text = QString::fromUtf8(m_errorBuffer);
        if (const int code = sftpRefusalCode(rc, text))
            return refused(r, text.isEmpty() ? describe(rc) : text, code);
        // The session is gone or unusable: the next command connects afresh.
        const bool reused = m_lastReused && m_sessionOpen;
        refused(r, describeSftp(rc), rc == CURLE_LOGIN_DENIED ? 530 : 0);
        r.staleConnection = reused && m_sftpReadOnly &&
                            (rc == CURLE_SSH || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR ||
                             rc == CURLE_GOT_NOTHING || rc == CURLE_AGAIN);
        if (reused && !m_sftpReadOnly)
            r.error += QStringLiteral(" (the connection was lost after the command was sent: the host may "
                                      "have carried it out)");
        dropFtp();
        return false;
    }

    QString describeSftp(CURLcode rc) {
        const QString text = QString::fromUtf8(m_errorBuffer);
        if (rc == CURLE_PEER_FAILED_VERIFICATION) {
            switch (m_hostKeyState) {
            case TransferControl::HostKeyUnknown:
                return QStringLiteral("The host's SSH key is not known yet: its fingerprint is ") +
                       m_offeredKey +
                       QStringLiteral(
                           ". Nothing was sent. Compare it with the fingerprint your host publishes; to "
                           "trust "
                           "it, answer Yes when the login asks (krtp-cli: give --trust-host-key), or pin it "
                           "in the site settings (SftpHostKey).");
            case TransferControl::HostKeyChanged:
                return QStringLiteral("The host's SSH key has changed: it is not the key that was trusted "
                                      "before (it is now ") +
                       m_offeredKey +
                       QStringLiteral("). Nothing was sent. Someone may be between you and the host. If the "
                                      "host really has a new key, remove its line from the known-hosts file "
                                      "and trust the new key at the next login.");
            default:
                break;
            }
            if (!m_ftpSettings.hostKey.isEmpty()) {
                m_hostKeyState = TransferControl::HostKeyNotPinned;
                return QStringLiteral("The host's SSH key is not the one pinned in the site settings "
                                      "(SftpHostKey). Nothing was sent; someone may be between you and the "
                                      "host.") +
                       detail(text);
            }
        }
        // libssh2 cannot open an encrypted key without its passphrase: the host never saw the key.
        if (rc == CURLE_LOGIN_DENIED &&
            m_keyRefusal.contains(QLatin1String("passphrase"), Qt::CaseInsensitive) &&
            SshKeyFileNeedsPassphrase(m_ftpSettings.keyFile))
            return QStringLiteral("The passphrase of the key file (SftpKeyFile) ") + m_ftpSettings.keyFile +
                   QStringLiteral(" is wrong or missing, so the key could not be used.") +
                   detail(m_keyRefusal);
        if (rc == CURLE_LOGIN_DENIED)
            return QStringLiteral("The host refused the account's login. Check the account name and the "
                                  "password or key file (SftpKeyFile) in the site settings.") +
                   detail(text);
        return describe(rc);
    }

    Result runHttp(const Job& job) {
        Result r;
        r.ok = true;
        r.currentFolder = job.currentFolder;
        if (!m_http) {
            m_http = curl_easy_init();
            m_httpMulti = curl_multi_init();
        }
        m_state = 0;
        advance(StateConnecting);
        prepare(m_http, job);
        const QByteArray url = job.url.toUtf8();
        curl_easy_setopt(m_http, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_http, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_http, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(m_http, CURLOPT_WRITEFUNCTION, writeToBuffer);
        curl_easy_setopt(m_http, CURLOPT_WRITEDATA, this);
        // Any HTTP status counts as an answer: the caller judges the body.
        m_headers.clear();
        if (perform(m_http, r))
            r.reply = m_body;
        return r;
    }

    std::shared_ptr<std::atomic<bool>> m_cancel;
    CURL* m_ftp = nullptr;
    CURLM* m_ftpMulti = nullptr;
    CURL* m_http = nullptr;
    CURLM* m_httpMulti = nullptr;
    ConnectionSettings m_ftpSettings;
    bool m_sessionOpen = false;
    bool m_noMlsd = false;
    QList<QByteArray> m_headers;
    QList<Exchange> m_exchanges;
    qsizetype m_performStart = 0; // the first exchange of the running transfer
    QByteArray m_unsolicited;
    QByteArray m_body;
    QIODevice* m_file = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    int m_state = 0;
    int m_commands = 0;
    int m_connections = 0;
    int m_greetings = 0;
    bool m_lastReused = false;
    bool m_sftpJob = false;
    bool m_sftpReadOnly = false;
    QString m_keyRefusal; // libssh2's reason for not logging in with the key file
    QString m_sftpHome;   // the folder the SFTP account starts in, without a trailing "/"
    int m_hostKeyState = TransferControl::HostKeyUnchecked;
    QString m_offeredKey;
    qint64 m_lastProgress = -1;
    QElapsedTimer m_progressTimer;
};

class TransferControl::Private {
public:
    QThread thread;
    TransferWorker* worker = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    bool busy = false;
    QString reply;
    qsizetype replyPos = 0;
    bool lastOk = true;
    QString lastError;
    int lastReplyCode = 0;
    qint64 lastListedSize = -1;
    int hostKeyState = HostKeyUnchecked;
    QString hostKeyFingerprint;
    QString currentFolder = QStringLiteral("/");
    int connections = 0;
    int commands = 0;
    int connectSeconds = kDefaultConnectSeconds;
    int stallSeconds = kDefaultStallSeconds;
    Result httpResult;
};

TransferControl::TransferControl(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    d->worker = new TransferWorker(d->cancel);
    d->worker->moveToThread(&d->thread);
    QPointer<TransferControl> self(this);
    d->worker->onState = [self](int state) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, state] {
                if (self)
                    emit self->StateChanged(state);
            },
            Qt::QueuedConnection);
    };
    d->worker->onProgress = [self](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, done, total] {
                if (self)
                    emit self->progress(done, total);
            },
            Qt::QueuedConnection);
    };
    d->thread.setObjectName(QStringLiteral("TransferControl"));
    d->thread.start();
}

TransferControl::~TransferControl() {
    d->cancel->store(true);
    // The worker's handles are cleaned up on its own thread, after any running command ended.
    QMetaObject::invokeMethod(
        d->worker, [w = d->worker] { delete w; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

void TransferControl::configureForSite() {
    configureForSite(siteConfig(), runState().ProxyServer);
}

namespace {
ConnectionSettings settingsOf(const TransferControl& c) {
    return {c.RemoteHost,
            c.UserName,
            c.Password,
            c.Proxy,
            c.AccessType == TransferControl::AccessNamedProxy && !c.Proxy.isEmpty(),
            c.Tls,
            c.TlsCaFile,
            c.TlsPinnedKey,
            c.Protocol == TransferControl::ProtocolSFTP,
            c.SshKeyFile,
            c.SshKeyPassphrase,
            c.SshHostKey,
            c.SshKnownHostsFile};
}
} // namespace

void TransferControl::configureForSite(const SiteConfig& site, const QString& proxy) {
    RemoteHost = site.ftpHost;
    UserName = site.ftpUser;
    Password = site.ftpPassword;
    Protocol = site.protocol == SiteProtocol::Sftp ? ProtocolSFTP : ProtocolFTP;
    SshKeyFile = site.sftpKeyFile;
    SshKeyPassphrase = keyPassphraseOfRun();
    SshHostKey = site.sftpHostKey;
    SshKnownHostsFile = SiteConfig::knownHostsFileName();
    Tls = site.ftpTls == FtpTlsMode::Off ? TlsOff : site.ftpTls == FtpTlsMode::Try ? TlsTry : TlsRequire;
    TlsCaFile = site.ftpTlsCaFile;
    TlsPinnedKey = site.ftpTlsPinnedKey;
    if (!proxy.isEmpty()) {
        Proxy = proxy;
        AccessType = AccessNamedProxy;
    }
}

void TransferControl::setTimeLimits(int connectSeconds, int stallSeconds) {
    d->connectSeconds = std::max(1, connectSeconds);
    d->stallSeconds = std::max(1, stallSeconds);
}

bool TransferControl::Execute(const QString& command) {
    if (d->busy) {
        // Refused rather than queued: the caller is waiting on the running command's reply.
        d->lastError = QLatin1String(kBusyText);
        return false;
    }
    Job job;
    job.command = FtpCommand::parse(command);
    job.settings = settingsOf(*this);
    job.currentFolder = d->currentFolder;
    job.connectSeconds = d->connectSeconds;
    job.stallSeconds = d->stallSeconds;
    if (job.command.error.isEmpty() && settingsHoldControlCharacter(job.settings))
        job.command.error = QLatin1String(kControlInSettingsText);
    // libssh2 would only say that the login failed.
    if (job.command.error.isEmpty() && job.settings.sftp && job.command.verb != QLatin1String("QUIT") &&
        !job.settings.keyFile.isEmpty() && !QFileInfo(job.settings.keyFile).isReadable())
        job.command.error =
            QStringLiteral("The key file named in the site settings (SftpKeyFile) cannot be read: ") +
            job.settings.keyFile;
    // Local names resolve against the working directory at the time of the call. A refused command
    // (such as "get" without a name) has no arguments to resolve.
    const bool understood = job.command.error.isEmpty();
    if (understood && job.command.verb == QLatin1String("GET")) {
        const QStringList& a = job.command.args;
        job.localA = QDir::current().absoluteFilePath(a.size() > 1 ? a[1] : baseName(a[0]));
    } else if (understood && job.command.verb == QLatin1String("PUT")) {
        job.localA = QDir::current().absoluteFilePath(job.command.args[0]);
        // The working directory is the member's folder when no other is set.
        const QString root = runState().LocalFolder.isEmpty() ? QDir::currentPath() : runState().LocalFolder;
        QString real;
        const QString why = LinkLeavesFolderError(job.localA, root, &real);
        if (why.isEmpty())
            job.localA = real; // opened by its real name: a link swapped in now is not followed
        else
            job.command.error = why;
    }
    d->busy = true;
    d->reply.clear();
    d->replyPos = 0;
    d->cancel->store(false);
    QPointer<TransferControl> self(this);
    auto finish = [self](const Result& r) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, r] {
                if (!self)
                    return;
                Private& p = *self->d;
                p.reply = QString::fromUtf8(r.reply);
                p.replyPos = 0;
                p.lastOk = r.ok;
                p.lastError = r.ok ? QString() : r.error;
                p.lastReplyCode = r.ok ? 0 : r.replyCode;
                p.lastListedSize = r.ok ? r.listedSize : -1;
                p.hostKeyState = r.hostKeyState;
                p.hostKeyFingerprint = r.hostKeyFingerprint;
                p.currentFolder = r.currentFolder;
                p.connections += r.connections;
                p.commands += r.commands;
                p.busy = false;
                emit self->StateChanged(r.ok ? StateResponseCompleted : StateError);
            },
            Qt::QueuedConnection);
    };
    if (!job.command.error.isEmpty()) {
        Result r;
        r.error = job.command.error;
        r.currentFolder = d->currentFolder;
        finish(r);
        return true;
    }
    if (job.settings.host.isEmpty()) {
        Result r;
        r.error = QStringLiteral("No host is set.");
        r.currentFolder = d->currentFolder;
        finish(r);
        return true;
    }
    TransferWorker* w = d->worker;
    QMetaObject::invokeMethod(
        w, [w, job, finish] { finish(w->run(job)); }, Qt::QueuedConnection);
    emit commandStarted(command);
    return true;
}

bool TransferControl::StillExecuting() const {
    return d->busy;
}

QString TransferControl::GetChunk(int max) {
    if (max <= 0 || d->replyPos >= d->reply.size())
        return {};
    const QString piece = d->reply.mid(d->replyPos, max);
    d->replyPos += piece.size();
    return piece;
}

QByteArray TransferControl::OpenURL(const QString& url, QString* error) {
    if (d->busy) {
        if (error)
            *error = QLatin1String(kBusyText);
        return {};
    }
    Job job;
    job.http = true;
    job.url = url;
    job.settings = settingsOf(*this);
    if (HasControlCharacter(url) || HasControlCharacter(job.settings.proxy)) {
        d->lastOk = false;
        d->lastError = QStringLiteral("The address contains a control character; nothing was sent.");
        if (error)
            *error = d->lastError;
        return {};
    }
    job.connectSeconds = d->connectSeconds;
    job.stallSeconds = d->stallSeconds;
    d->busy = true;
    d->cancel->store(false);
    auto result = std::make_shared<Result>();
    QPointer<TransferControl> self(this);
    TransferWorker* w = d->worker;
    QMetaObject::invokeMethod(
        w,
        [w, job, result, self] {
            *result = w->run(job);
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->d->busy = false;
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    waitUntilIdle();
    d->lastOk = result->ok;
    d->lastError = result->ok ? QString() : result->error;
    if (!result->ok) {
        if (error)
            *error = result->error;
        return {};
    }
    if (error)
        error->clear();
    return result->reply;
}

bool TransferControl::waitUntilIdle(int timeoutMs) {
    if (!d->busy)
        return true;
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
        timer.start(timeoutMs);
    }
    while (d->busy && !timedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !d->busy;
}

void TransferControl::Cancel() {
    if (d->busy)
        d->cancel->store(true);
}

bool TransferControl::lastSucceeded() const {
    return d->lastOk;
}
QString TransferControl::lastError() const {
    return d->lastError;
}
qint64 TransferControl::lastListedSize() const {
    return d->lastListedSize;
}

int TransferControl::lastReplyCode() const {
    return d->lastReplyCode;
}
bool TransferControl::lastCancelled() const {
    return d->lastReplyCode == 0 && d->lastError == CancelledText();
}
int TransferControl::connectionsOpened() const {
    return d->connections;
}
int TransferControl::commandsSent() const {
    return d->commands;
}
QString TransferControl::currentFolder() const {
    return d->currentFolder;
}

int TransferControl::lastHostKeyState() const {
    return d->hostKeyState;
}

QString TransferControl::lastHostKeyFingerprint() const {
    return d->hostKeyFingerprint;
}

void TransferControl::SetKeyPassphrase(const QString& passphrase) {
    keyPassphraseOfRun() = passphrase;
}

QString TransferControl::keyPassphrase() {
    return keyPassphraseOfRun();
}

bool SshKeyFileNeedsPassphrase(const QString& path) {
    QFile file(path);
    // Key files are small; a huge file is no key.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return false;
    const QByteArray text = file.readAll();
    if (text.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") || text.contains("Proc-Type: 4,ENCRYPTED"))
        return true;
    static const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const qsizetype from = text.indexOf(begin);
    if (from < 0)
        return false;
    const qsizetype to = text.indexOf("-----END", from + begin.size());
    QByteArray body = text.mid(from + begin.size(), to < 0 ? -1 : to - from - begin.size());
    body = QByteArray::fromBase64(body); // skips the line breaks
    // "openssh-key-v1\0", then the cipher's name as a length-prefixed string: "none" when not encrypted.
    static const QByteArray magic("openssh-key-v1\0", 15);
    if (!body.startsWith(magic) || body.size() < magic.size() + 4)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(body.constData()) + magic.size();
    const quint32 length =
        (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (length > quint32(body.size() - magic.size() - 4))
        return false;
    return body.mid(magic.size() + 4, qsizetype(length)) != "none";
}

void TransferControl::TrustHostKey(const QString& fingerprint) {
    TrustedHostKeys& keys = trustedHostKeys();
    QMutexLocker lock(&keys.mutex);
    if (fingerprint.isEmpty())
        keys.anyNewKey = true;
    else if (!keys.fingerprints.contains(fingerprint))
        keys.fingerprints << fingerprint;
}

} // namespace krtp
