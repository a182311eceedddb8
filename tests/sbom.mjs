// SPDX-License-Identifier: MIT
// node sbom.mjs --pins                 the npm packages it needs, name@version, one a line
// node sbom.mjs MODULES FILE...        checks each bill of materials FILE, with the packages
//                                      installed in MODULES (npm install --prefix MODULES)
//
// Each FILE must pass the CycloneDX library's strict JSON validator, for the newest CycloneDX
// version that the library validates strictly, and its stub must depend on every component
// it lists. For each FILE one line is printed: the file, the stub's SHA-256, the time it gives,
// and the purls of its components, tab-separated, for the caller to hold against the packages.
import { readdirSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'

// The validator and the JSON schema engine it runs, pinned so that a new release of either
// cannot change the verdict unseen.
const pins = [
  '@cyclonedx/cyclonedx-library@10.5.1',
  'ajv@8.20.0',
  'ajv-formats@3.0.1',
  'ajv-formats-draft2019@1.6.1',
]

const [first, ...files] = process.argv.slice(2)
if (first === '--pins') {
  console.log(pins.join('\n'))
  process.exit(0)
}
if (first === undefined || files.length === 0) {
  console.error('usage: node sbom.mjs --pins | node sbom.mjs MODULES FILE...')
  process.exit(2)
}

const cdx = createRequire(join(first, 'package.json'))('@cyclonedx/cyclonedx-library')

// The newest version whose strict validator the library has: the one our files must use. The
// versions are those whose JSON schema the library ships.
async function newestStrict () {
  const schemas = join(first, 'node_modules', '@cyclonedx', 'cyclonedx-library', 'res', 'schema')
  const versions = readdirSync(schemas)
    .map(name => /^bom-(\d+\.\d+)\.SNAPSHOT\.schema\.json$/.exec(name)?.[1])
    .filter(version => version !== undefined)
    .sort((a, b) => b.localeCompare(a, 'en', { numeric: true }))
  for (const version of versions) {
    try {
      await new cdx.Validation.JsonStrictValidator(version).validate('{}')
      return version
    } catch (error) {
      if (!(error instanceof cdx.Validation.NotImplementedError)) throw error
    }
  }
  throw new Error('the library validates no CycloneDX version strictly')
}

function fail (file, message) {
  console.error(`sbom.mjs: ${file}: ${message}`)
  process.exit(1)
}

const newest = await newestStrict()
const validator = new cdx.Validation.JsonStrictValidator(newest)
for (const file of files) {
  const text = readFileSync(file, 'utf8')
  const bom = JSON.parse(text)
  if (bom.specVersion !== newest) {
    fail(file, `CycloneDX ${bom.specVersion}, not ${newest}, the newest validated strictly`)
  }
  const errors = await validator.validate(text)
  if (errors !== null) {
    fail(file, `invalid CycloneDX ${newest}: ${errors.map(e => `${e.instancePath} ${e.message}`).join('; ')}`)
  }
  const stub = bom.metadata.component
  const refs = bom.components.map(c => c['bom-ref']).sort()
  const edge = bom.dependencies.find(d => d.ref === stub['bom-ref'])
  const needs = [...(edge?.dependsOn ?? [])].sort()
  if (JSON.stringify(needs) !== JSON.stringify(refs)) {
    fail(file, `the stub depends on ${needs.join(' ')}, not on its components ${refs.join(' ')}`)
  }
  const sha256 = stub.hashes.find(h => h.alg === 'SHA-256')?.content ?? ''
  console.log([file, sha256, bom.metadata.timestamp ?? '', ...bom.components.map(c => c.purl)].join('\t'))
}
