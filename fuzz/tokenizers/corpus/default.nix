"# A package.
{ pkgs ? import <nixpkgs> {} }:

let
  version = "1.0";
  /* the source */
  src = ./.;
in
pkgs.stdenv.mkDerivation {
  pname = "demo";
  inherit version src;
  buildPhase = ''
    make VERSION=${version}
  '';
  doCheck = true;
}
