// The parts of Mediabunny that Save video (save.js) uses: web/CMakeLists.txt bundles them with
// esbuild into mediabunny.js beside the page, without the rest of the library.
export {
  BufferTarget,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  WebMOutputFormat,
} from 'mediabunny';
