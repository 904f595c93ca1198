#!/usr/bin/env bash
# Runs a Windows test program under Wine beside a local HTTPS server: openssl
# s_server on a free port of 127.0.0.1, with a test CA and a server certificate
# made here (and servers whose certificate a root of the same name and another
# key signed: one that answers, two that never do), and chains of the test CA
# with a fault each. Wine checks the host name against the certificate's CN only (with
# a subjectAltName present it looks at DNS names alone), so the certificate has
# CN=127.0.0.1 and no subjectAltName: no name lookup is needed, not even of
# localhost (a bare Debian root has no /etc/hosts).
# The server answers GET /<name> with the file <name> of its folder as it
# stands; the program writes those files itself. Two runs of the program: the
# first with the CA unknown, the second only the suite that adds the CA to the
# Root store of the Wine prefix (never the machine's). A process keeps the
# roots it saw first, so a root added in the same run would not be trusted.
# The first run also trusts the CA through a PEM file of further roots.
#
#   https_server.sh <program.exe> <work folder> <command that runs a Windows program...>
#   (Wine's environment set by the caller)
set -euo pipefail
program=$1
work=$2
shift 2
run=("$@")
openssl=${QV_OPENSSL:-openssl}

rm -rf "$work"
mkdir -p "$work/root"
cd "$work"
# RSA keys: Wine's ECDSA check refuses a sound signature now and then (a few in a hundred runs here), which failed
# the chain checks at random.
key=(-newkey rsa:2048)
"$openssl" req -x509 "${key[@]}" -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Quorvantis Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
"$openssl" req "${key[@]}" -nodes -keyout server.key -out server.csr \
  -subj "/CN=127.0.0.1"
printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' >server.ext
"$openssl" x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext
"$openssl" x509 -in ca.pem -outform der -out ca.der
# A root of the same name and another key: it must not stand in for the test CA. It signs the certificate of a
# second server, whose redirects must not be followed on the test CA's trust.
"$openssl" req -x509 "${key[@]}" -nodes -keyout impostor.key -out impostor.pem \
  -days 2 -subj "/CN=Quorvantis Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
"$openssl" req "${key[@]}" -nodes -keyout impostor-server.key \
  -out impostor-server.csr -subj "/CN=127.0.0.1"
"$openssl" x509 -req -in impostor-server.csr -CA impostor.pem -CAkey impostor.key -CAcreateserial \
  -out impostor-server.pem -days 2 -extfile server.ext

# Chains that end in the test CA with one fault besides, in chains/<fault>.pem: the server's certificate, then the
# issuer between it and the test CA where there is one.
mkdir chains
touch index.txt
# openssl ca, as only it sets dates in the past.
printf '%s\n' '[ca]' default_ca=test '[test]' database=index.txt serial=ca.srl new_certs_dir=. default_md=sha256 \
  policy=any '[any]' commonName=supplied >ca.cnf
"$openssl" ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -extfile server.ext -notext \
  -startdate 20200101000000Z -enddate 20200102000000Z -out chains/expired.pem
printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n' >client.ext
"$openssl" x509 -req -in server.csr -CA ca.pem -CAkey ca.key -out chains/client_only.pem -days 2 -extfile client.ext
"$openssl" req "${key[@]}" -nodes -keyout issuer.key -out issuer.csr \
  -subj "/CN=Quorvantis Test Issuer"
printf 'basicConstraints=critical,CA:FALSE\n' >not-ca.ext
printf '%s\n' basicConstraints=critical,CA:TRUE keyUsage=critical,keyCertSign,cRLSign \
  nameConstraints=critical,permitted\;dirName:allowed '[allowed]' CN=example.org >constrained.ext
for fault in issuer_not_ca:not-ca name_constraints:constrained; do
  "$openssl" x509 -req -in issuer.csr -CA ca.pem -CAkey ca.key -out "${fault#*:}.pem" -days 2 -extfile "${fault#*:}.ext"
  "$openssl" x509 -req -in server.csr -CA "${fault#*:}.pem" -CAkey issuer.key -CAcreateserial -out leaf.pem -days 2 \
    -extfile server.ext
  cat leaf.pem "${fault#*:}.pem" >"chains/${fault%%:*}.pem"
done

# Starts s_server on the folder root/ with its input from the file $1, a certificate, its key and further options,
# and sets `port` to the port it listens on.
# Port 0: the system picks a free one, which the server names in its "ACCEPT" line.
servers=()
trap 'kill "${servers[@]}" 2>/dev/null || true' EXIT
start_server() {
  local input=$1 log line
  shift
  exec {log}< <(cd root && exec "$openssl" s_server -accept 127.0.0.1:0 -cert "../$1" -key "../$2" "${@:3}" \
    <"$input" 2>&1)
  servers+=($!)
  port=
  while read -r -t 300 line <&"$log"; do
    if [[ $line =~ ^ACCEPT.*:([0-9]+)$ ]]; then
      port=${BASH_REMATCH[1]}
      break
    fi
  done
  if [[ -z $port ]]; then
    echo "the HTTPS server did not start" >&2
    exit 1
  fi
  cat <&"$log" >/dev/null &  # the server logs every request: keep its pipe from filling
}
# It sends its root along: WinHTTP, told to let an unknown root pass, lets it through, and only the fetch's own
# check stands in the way.
start_server /dev/null impostor-server.pem impostor-server.key -cert_chain ../impostor.pem -HTTP
impostor_port=$port
# The same certificates on two servers that never answer (s_server without -HTTP): only a check made before the
# request is sent refuses them in time. Two, as each serves one connection at a time and Wine keeps a refused one
# open until its time limit. Their input stays open and silent, a FIFO this script holds open both ways: at the end
# of its input s_server would stop.
mkfifo silence
exec {silence}<>silence
start_server ../silence impostor-server.pem impostor-server.key -cert_chain ../impostor.pem
silent_port=$port
start_server ../silence impostor-server.pem impostor-server.key -cert_chain ../impostor.pem
silent_port_2=$port
start_server /dev/null server.pem server.key -HTTP

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export QV_TEST_HTTPS_PORT=$port
export QV_TEST_HTTPS_IMPOSTOR_PORT=$impostor_port
export QV_TEST_HTTPS_SILENT_PORTS="$silent_port $silent_port_2"
export QV_TEST_HTTPS_ROOT=$(windows_path "$work/root")
export QV_TEST_HTTPS_CA=$(windows_path "$work/ca.der")
export QV_TEST_HTTPS_CA_PEM=$(windows_path "$work/ca.pem")
export QV_TEST_HTTPS_IMPOSTOR_PEM=$(windows_path "$work/impostor.pem")
export QV_TEST_HTTPS_SERVER_PEM=$(windows_path "$work/server.pem")
export QV_TEST_HTTPS_CHAINS=$(windows_path "$work/chains")
"${run[@]}" "$program" --gtest_filter='-WinHttpFetchTrusted.*'
"${run[@]}" "$program" --gtest_filter='WinHttpFetchTrusted.*'
