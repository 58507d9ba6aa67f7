#ifndef FERROLINK_FERROLINK_H
#define FERROLINK_FERROLINK_H

/*
 * Ferrolink: carries one TCP connection of the agent to its server when a
 * direct connection is not possible. The library holds two independent
 * instances: the functions with plain names drive the first, the functions
 * whose names end in "2" the second, with the same arguments and results.
 *
 * An instance is set up with RProxy_Init, probes the network with the blocking
 * RProxy_CheckConn, and after RProxy_Start listens on 127.0.0.1 (port 8014 for
 * the first instance, 8016 for the second; the environment variables
 * FERROLINK_PORT1 and FERROLINK_PORT2 override them). Every connection accepted
 * there is carried to the server, both ways, by the path the last probe found
 * (by the configured mode when no probe found one):
 *
 *   mode 1  directly to the direct host and port;
 *   mode 2  to the server's HTTP host and port, opened by the exchange below;
 *   mode 3  through an HTTP proxy: "CONNECT" to the server's HTTP host and port,
 *           with Basic authentication when the proxy asks for it, then the
 *           exchange below inside the proxy's tunnel;
 *   mode 4  automatic: direct first, then HTTP, then through the proxy, each
 *           tried only when its host and port were given.
 *
 * The exchange that opens a tunnel at the server's HTTP port (ferrolink/httphead.h
 * builds and reads both heads, for this library and for the server):
 *
 *   client:  CONNECT <http host>:<http port> HTTP/1.1\r\n
 *            Host: <http host>:<http port>\r\n
 *            User-Agent: Ferrolink/<version>\r\n
 *            \r\n
 *   server:  HTTP/1.1 200 Connection established\r\n
 *            \r\n
 *
 * After the server's blank line both sides carry the agent's protocol bytes
 * unchanged; bytes that follow the server's head in the same segment belong to
 * them. Any status other than 200 refuses the tunnel and the server closes.
 *
 * Callbacks are called on the library's threads: during RProxy_CheckConn on
 * the thread that called it, afterwards on the thread that carries a
 * connection; the log lines of RProxy_Start on the thread that called it.
 * RProxy_CheckListener calls none. Their context is the one given to the
 * setter. RProxy_Stop waits for a running probe and every carried connection
 * to end; once it returns no callback of that instance fires. A callback therefore must not wait, without
 * a way out, for the thread that calls RProxy_Stop.
 */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(FERROLINK_BUILDING)
#define FERROLINK_API __attribute__((visibility("default")))
#else
#define FERROLINK_API
#endif

/* Modes of RProxy_Init and of the connect callback. */
#define RPROXY_MODE_DIRECT 1
#define RPROXY_MODE_HTTP 2
#define RPROXY_MODE_HTTP_PROXY 3
#define RPROXY_MODE_AUTO 4

/* Codes of the error callback. */
#define RPROXY_ERR_GENERIC (-1)     /* anything not below (a socket that cannot be made, ...) */
#define RPROXY_ERR_CONNECT (-17)    /* the first hop (server, or proxy in mode 3) refused or did not answer */
#define RPROXY_ERR_PROXY_AUTH (-31) /* the proxy refused the credentials, also after asking for new ones */
#define RPROXY_ERR_SERVER (-46)     /* the server's HTTP port, or the proxy on its behalf, refused the tunnel */
#define RPROXY_ERR_PROXY (-47)      /* the proxy was reached but its CONNECT exchange failed */
#define RPROXY_ERR_RESOLVE (-50)    /* a host name does not resolve */

/* Log levels of the log callback. */
#define RPROXY_LOG_DEBUG 1
#define RPROXY_LOG_INFO 2
#define RPROXY_LOG_WARNING 4
#define RPROXY_LOG_ERROR 5

typedef void (*RProxy_LogFunction)(void* context, const char* text, int level);
typedef void (*RProxy_ErrorFunction)(void* context, const char* text, int code);
/* Once per probe: the mode that works, the host and port it reaches first (the
 * proxy in mode 3) and ok 1; or, when nothing works, the last mode tried with
 * ok 0. */
typedef void (*RProxy_ConnectFunction)(void* context, int mode, const char* address, int port, int ok);
/* A carried connection has ended (either side closed, or its tunnel could not
 * be opened). */
typedef void (*RProxy_DisconnectFunction)(void* context);
/* A connection accepted by the listener has its tunnel open; value is the mode. */
typedef void (*RProxy_WQPConnectFunction)(void* context, int value);
/* The proxy asked for credentials (status 407). Called on the probe's thread;
 * when it returns, the probe retries once with the credentials the last
 * RProxy_InitProxyLogin gave. The password passed is always empty. */
typedef void (*RProxy_ProxyLoginFunction)(void* context, const char* proxyName, const char* user,
                                          const char* password);

/* Texts may be NULL or empty where not used, ports -1. Mode 1 needs the direct
 * pair, mode 2 the HTTP pair, mode 3 the HTTP and proxy pairs, mode 4 the direct
 * or the HTTP pair. proxyAuth 1 sends the proxy user and password from the
 * first request on. instanceValue tags the instance's log lines.
 * 0 on success, -1 for an unknown mode, -2 when the mode's pairs are missing. */
FERROLINK_API int RProxy_Init(const char* directHost, int directPort, const char* httpHost, int httpPort,
                              const char* proxyHost, int proxyPort, const char* proxyUser,
                              const char* proxyPassword, int mode, int proxyAuth, int instanceValue);
/* Starts the local listener: 1 on success (also when it runs already), 0 when
 * another socket holds the port, -1 when no listener could be made for any
 * other reason (the log says which). */
FERROLINK_API int RProxy_Start(void);
/* Whether a connection to 127.0.0.1:port reaches this instance's own listener:
 * connects there and waits (at most two seconds) for the listener to accept
 * that very connection, which carries no byte and is closed. 1 when it did;
 * 0 when the listener does not run, or whatever answers there is not it. Any
 * thread; RProxy_Stop does not wait for it, and makes it give up. */
FERROLINK_API int RProxy_CheckListener(int port);
/* Ends a running probe, the listener and every carried connection: 1. Safe at
 * any time, also from inside a callback (which is then not waited for). */
FERROLINK_API int RProxy_Stop(void);
/* Probes the network, reporting through the callbacks: 1 when a path was
 * found, 0 otherwise. */
FERROLINK_API int RProxy_CheckConn(void);
/* Writes the version text, zero-terminated, in at most size bytes: 0, or -1
 * without a buffer. */
FERROLINK_API int RProxy_InfoVersion(char* buffer, int size);
/* Proxy credentials: sent from the first request on unless RProxy_Init gave
 * some with proxy authentication 1, and the ones a connection retries with once
 * after the proxy refused the first (the probe asks the proxy-login callback
 * before it retries): 0. */
FERROLINK_API int RProxy_InitProxyLogin(const char* proxyName, const char* user, const char* password);
FERROLINK_API int RProxy_SetLogFunction(RProxy_LogFunction callback, void* context);
FERROLINK_API int RProxy_SetErrorFunction(RProxy_ErrorFunction callback, void* context);
FERROLINK_API int RProxy_SetConnectFunction(RProxy_ConnectFunction callback, void* context);
FERROLINK_API int RProxy_SetDisconnectFunction(RProxy_DisconnectFunction callback, void* context);
FERROLINK_API int RProxy_SetWQPConnectFunction(RProxy_WQPConnectFunction callback, void* context);
FERROLINK_API int RProxy_SetProxyLoginFunction(RProxy_ProxyLoginFunction callback, void* context);

FERROLINK_API int RProxy_Init2(const char* directHost, int directPort, const char* httpHost, int httpPort,
                               const char* proxyHost, int proxyPort, const char* proxyUser,
                               const char* proxyPassword, int mode, int proxyAuth, int instanceValue);
FERROLINK_API int RProxy_Start2(void);
FERROLINK_API int RProxy_CheckListener2(int port);
FERROLINK_API int RProxy_Stop2(void);
FERROLINK_API int RProxy_CheckConn2(void);
FERROLINK_API int RProxy_InfoVersion2(char* buffer, int size);
FERROLINK_API int RProxy_InitProxyLogin2(const char* proxyName, const char* user, const char* password);
FERROLINK_API int RProxy_SetLogFunction2(RProxy_LogFunction callback, void* context);
FERROLINK_API int RProxy_SetErrorFunction2(RProxy_ErrorFunction callback, void* context);
FERROLINK_API int RProxy_SetConnectFunction2(RProxy_ConnectFunction callback, void* context);
FERROLINK_API int RProxy_SetDisconnectFunction2(RProxy_DisconnectFunction callback, void* context);
FERROLINK_API int RProxy_SetWQPConnectFunction2(RProxy_WQPConnectFunction callback, void* context);
FERROLINK_API int RProxy_SetProxyLoginFunction2(RProxy_ProxyLoginFunction callback, void* context);

#ifdef __cplusplus
}
#endif

#endif /* FERROLINK_FERROLINK_H */
