// Handshake, then one download of the test's URL. Every message of the host
// and the port's end go to the test's report address, so the test sees what
// the browser was told.
const HostName = "org.veltrane.browserhost";

function report(config, what) {
  return fetch(config.report, { method: "POST", headers: { "Content-Type": "text/plain" }, body: JSON.stringify(what) })
    .catch(() => {});
}

fetch(chrome.runtime.getURL("config.json"))
  .then((response) => response.json())
  .then((config) => {
    const port = chrome.runtime.connectNative(HostName);
    port.onMessage.addListener((message) => {
      report(config, { received: message });
      if (message.id === "handshake") {
        port.postMessage({
          id: "create",
          type: "create_downloads",
          isRequest: true,
          create_downloads: { downloads: [{ url: config.url }] },
        });
      }
    });
    port.onDisconnect.addListener(() => {
      const error = chrome.runtime.lastError;
      report(config, { disconnected: error ? error.message : "" });
    });
    port.postMessage({ id: "handshake", type: "handshake", isRequest: true, handshake: { api_version: "2" } });
  });
