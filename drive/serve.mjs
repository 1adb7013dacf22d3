// Serves one folder over HTTP on loopback, as the game's runtime reads its install folder: every
// file as it is on disk, nothing cached by the browser.
//
//   const server = await serveFolder("build/install");   // { url: "http://127.0.0.1:PORT/", close }
//
// The files are answered by http-server's static file handler (the one `make play` serves with),
// mounted on Node's own HTTP server: http-server's outer server goes through a response field that
// Node has deprecated, and would warn on every run.
import { createServer } from "node:http";
import { createRequire } from "node:module";

const staticFiles = createRequire(import.meta.url)("http-server/lib/core");

// Bound to 127.0.0.1 on a free port; no directory listings, no caching.
export async function serveFolder(folder) {
  const handle = staticFiles({ root: folder, cache: "no-store", showDir: false, autoIndex: true, handleError: true });
  const server = createServer((req, res) =>
    handle(req, res, () => {
      res.statusCode = 404;
      res.end();
    }),
  );
  await new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", ok);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((ok) => {
        server.close(ok);
        server.closeAllConnections();
      }),
  };
}
