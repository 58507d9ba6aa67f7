#pragma once

#include "platform/profile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The configurator's store over the media client's "ConfigZT.ini" and
// "RouteZT.ini": it finds the two files (copying them from the program folder
// when the data folder has none), loads every key into a field named after it,
// writes each missing key back with its default, and lends its open files to
// the windows, which write their keys straight into them. The agent writes the
// same file at any time; each write re-reads the file and changes only its own
// keys, so no key is lost.
class TIniManager {
 public:
  // What the store cannot show or do itself: a plain message box, and asking
  // the program to end once its start-up has run.
  struct Host {
    std::function<void(const std::string& text)> showPlainMessage;
    std::function<void()> askToEnd;
  };

  // Finds or copies the files, then OpenFiles. Never raises: a file that
  // cannot be had is reported through the host.
  TIniManager(std::string programFolder, Host host);
  TIniManager(const TIniManager&) = delete;
  TIniManager& operator=(const TIniManager&) = delete;

  void OpenFiles();
  void ResetDefaults();
  // Reads both files into the fields and writes every missing key back, in
  // one write of each file once every key is read. Raises the write error;
  // the file that could not be written stays as it was. A stored
  // password that cannot be deciphered reads as empty, is named in
  // UnreadablePasswords and left in the file as it is.
  void Load();
  // The four SERVER and GATEWAY keys with the built-in addresses.
  void DefaultServerList();
  void DefaultGateWayList();

  std::string DataFolder;
  std::string ConfigPath;
  std::string RoutePath;
  std::unique_ptr<platform::Profile> ConfigFile;
  std::unique_ptr<platform::Profile> RouteFile;
  int ConfigFound = -1;  // 1 found, 0 missing, -1 not looked for yet
  int RouteFound = -1;

  // One member per section, one field per key, named as in the file.
  struct {
    std::string CAM;
    int KBPS, KFI, STRICT_BITRATE, LOGO, HTTP_WEBCAM;
  } VIDEOCONFIG;
  struct {
    int RENDER, FLIP, MEQ, PACK, LFP, RENDER_AUDIO, AUTO_ENABLE_AUDIO, GDI, PackCntThpt, BitRtThpt, FEC,
        DEINTERLACE;
  } SENDER;
  struct {
    int RENDER, FLIP, PP, TF, AUDIO_BUFFER, RENDER_AUDIO, GDI, PackReorder, PackReorderBuff, SyncKeyFrame,
        multicast_loop;
  } RECEIVER;
  struct {
    int KBPS, PACK, AUTO_OPEN, BRINGTOFRONT;
  } DATACAST;
  struct {
    std::string NIC_SEND, NIC_REC;
    int TUNNEL, TUNNEL2, TUNNELTYPE;
  } NETWORK;
  struct {
    int KBPS, FPS, TRUECOLOR, ss_left, ss_top, ss_wd, ss_ht, ALIGNCLIENT;
  } SCREENSHARE;
  struct {
    bool DO;                                // in "ConfigZT.ini"
    std::string host, mask, gateway;        // in "RouteZT.ini"
  } ROUTING;
  struct {
    std::string SELSKIN;
  } SKIN;
  struct {
    int XJQ_LINK, m_qvupdate, LockUnlockSPL, AvoidBlankChannel, ParentLessWindow, Kiosk, WB, AUDIO_LANGUAGE,
        USERWINDOW, checkUDP, MVAns, ForceQuit, BLINKING_TIME, CANCEL_ECHO, ECHO_ACTIVE, FCNF, FIRSTRUN;
  } GENERAL;
  struct {
    int Kerberos;
    std::string Kerbname;
  } KERBAUTH;
  struct {
    int INDEX;
    std::string LANGUAGE1, LANGUAGE2, LANGUAGE3, LANGUAGE4;
  } LANGUAGE;
  struct {
    int LOGLEVEL;
  } LOGLEVEL;
  struct {
    int PASSIVE_ENABLED, CLIENT_MODE;
  } Mode;
  struct {
    int VISIBLE;
  } QUORMENU;
  struct {
    std::string HELP_PATH;
  } HELP;
  struct {
    std::string HELP_PATH1;
  } HELP1;
  struct {
    bool CL_ENTER, MSG_LOG, MV_QUE_ALERT, SAVE_CHAT, SYNC_VIDFRM, MV_SAVE_REPORT;
  } OPTIONS;
  struct {
    bool ENABLE;
    std::string CMDLINE, ANTIVIRUS_PATH;
  } ANTIVIRUS;
  struct {
    int TCP_SERVER_PORT, USE_PROXY;
    std::string PROXY_ADDR;
    int PROXY_PORT, USE_PROXY_AUTH;
    std::string PROXY_USER, PROXY_PASS;  // the password deciphered
  } FERROLINKTUNNEL;
  struct {
    int Type, Mode, DGRAMTUNNEL;
  } COMMUNICATION;
  struct {
    std::string wspIPadrsTalk;
    int wspIPportTalk, wspShkTimeout, timPingTimer;
    std::string username, conf;
  } KRWBconfigHDW;
  struct {
    std::string MIC1NAME, MIC2NAME;
    int MIC1LINE, MIC2LINE, MIC1VOL, MIC2VOL;
    std::string SPK1NAME, SPK2NAME;
    int SPK1VOL, SPK2VOL, MIC1DEST, MIC2DEST, SPK1DEST, SPK2DEST;
  } ADVAUDIOCONFIG;
  struct {
    std::string ProxyAddress;
    int ProxyPort;
    std::string ProxyUser, ProxyPassword;
  } QVUpdaterProxy;
  struct {
    int STATE, VOL;
  } AUDIOALERTSTATE;
  struct {
    std::string PROXYNAME, PROXYUSER, PROXYPASS;  // the password deciphered
  } PROXYLOGIN;
  struct {
    std::string URL;
    int USE;
  } VORLANET;
  struct {
    std::string URL;
    int USE, URL_L, URL_T, URL_W, URL_H;
  } Kelmora;
  struct {
    std::string PREFIXAC, PREFIXEC, GWAC, GWEC;
    int gateway_addressbook;
    std::string gateway_addressbook_url;
  } GWCONFIG;

  // Built by each load from the list sections, which the load never writes.
  std::vector<std::string> ServerList;
  std::vector<std::string> ConferenceList;
  std::vector<std::string> GatewayList;
  std::vector<std::string> PhoneList;

  // "[section] key" of each password the last load could not decipher.
  std::vector<std::string> UnreadablePasswords;

 private:
  void findOrCopyFiles(const std::string& programFolder);
  void loadLists();
  void writeDefaultList(const char* section, const char* prefix, const char* address, const char* failure);

  Host host_;
};
