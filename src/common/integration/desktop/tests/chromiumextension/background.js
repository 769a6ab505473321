// Handshake, one download of the test's URL, then the host's answer handed
// back through a vlt_json_task, so the test sees what the browser was told.
const HostName = "org.veltrane.browserhost";

fetch(chrome.runtime.getURL("config.json"))
  .then((response) => response.json())
  .then((config) => {
    const port = chrome.runtime.connectNative(HostName);
    port.onMessage.addListener((message) => {
      if (message.id === "handshake") {
        port.postMessage({
          id: "create",
          type: "create_downloads",
          isRequest: true,
          create_downloads: { downloads: [{ url: config.url }] },
        });
      } else if (message.id === "create") {
        port.postMessage({ id: "answer", type: "vlt_json_task", isRequest: true, json: JSON.stringify(message) });
      }
    });
    port.postMessage({ id: "handshake", type: "handshake", isRequest: true, handshake: { api_version: "2" } });
  });
